#include "platform/lamps/switch_off_guard.h"

namespace garland {

void SwitchOffGuard::writeData(PortIndex port, std::uint8_t byte) {
  const std::scoped_lock lock(mutex_);
  if (off_) return;
  last_[port.value()] = byte;
  output_.writeData(port, byte);
}

void SwitchOffGuard::awaitDelivery(std::chrono::milliseconds limit) {
  const std::scoped_lock lock(mutex_);
  output_.awaitDelivery(limit);
}

void SwitchOffGuard::switchOff() {
  // The lock is kept to the end: a second caller, and the show's next
  // byte, wait until the lamps are off and delivered.
  const std::scoped_lock lock(mutex_);
  if (off_) return;
  off_ = true;
  for (const PortIndex port : PortIndex::all())
    if (last_[port.value()].value_or(0) != 0) output_.writeData(port, 0);
  output_.awaitDelivery(kDeliveryLimit);
}

}  // namespace garland
