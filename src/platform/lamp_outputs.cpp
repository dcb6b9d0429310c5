#include "platform/lamp_outputs.h"

#include <cstddef>

namespace garland {

void LampOutputs::writeData(const PortEntry& port, std::uint8_t byte) {
  const std::scoped_lock lock(mutex_);
  if (off_) return;
  const PortEntry* entry = findPortByAddress(port.address);
  if (entry == nullptr) return;
  last_[static_cast<std::size_t>(entry - kPortTable.data())] = byte;
  output_.writeData(*entry, byte);
}

void LampOutputs::awaitDelivery(std::chrono::milliseconds limit) {
  const std::scoped_lock lock(mutex_);
  output_.awaitDelivery(limit);
}

void LampOutputs::switchOff() {
  // The lock is kept to the end: a second caller, and the show's next
  // byte, wait until the lamps are off and delivered.
  const std::scoped_lock lock(mutex_);
  if (off_) return;
  off_ = true;
  for (std::size_t i = 0; i < kPortTable.size(); ++i)
    if (last_[i].value_or(0) != 0) output_.writeData(kPortTable[i], 0);
  output_.awaitDelivery(kDeliveryLimit);
}

}  // namespace garland
