/*
 * Writes tone events to the speaker's input device and ends them from a background thread. Callers
 * and that thread share the end time of the tone under one mutex; callers notify after changing
 * it, so that the thread waits for the right moment.
 */
#include "platform/sound/pcspkr_sound.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include "platform/process/quiet_thread.h"

namespace garland {

std::unique_ptr<PcSpeakerSound> PcSpeakerSound::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PcSpeakerSound>(fd);
}

// When the thread cannot be started the device is closed before the error goes on.
PcSpeakerSound::PcSpeakerSound(int fd) try
    : fd_(fd), stopper_(startQuietThread([this] { endTones(); })) {
} catch (...) {
  // The parameter is closed, not fd_: the members are already gone in this handler, which rethrows
  // by itself at its end.
  close(fd);
}

PcSpeakerSound::~PcSpeakerSound() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    send(0);
  }
  changed_.notify_all();
  stopper_.join();
  // Closed only after the join, so the thread cannot write to a closed descriptor.
  close(fd_);
}

void PcSpeakerSound::send(int hertz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hertz;
  // A lost tone is no error: the program goes on without it.
  [[maybe_unused]] const ssize_t written = write(fd_, &event, sizeof event);
}

void PcSpeakerSound::start(int hertz, std::chrono::nanoseconds length) {
  {
    std::lock_guard lock(mutex_);
    send(hertz);
    toneEnd_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
  }
  changed_.notify_all();
}

void PcSpeakerSound::stop() {
  {
    std::lock_guard lock(mutex_);
    send(0);
    toneEnd_.reset();
  }
  changed_.notify_all();
}

void PcSpeakerSound::endTones() {
  std::unique_lock lock(mutex_);
  // The end is looked at afresh after each wake-up: a tone of 200 ms started at 50 ms moves an end
  // due at 100 ms to 250 ms.
  while (!quit_) {
    if (!toneEnd_) {
      changed_.wait(lock);
    } else if (Clock::now() >= *toneEnd_) {
      send(0);
      toneEnd_.reset();
    } else {
      changed_.wait_until(lock, *toneEnd_);
    }
  }
}

}  // namespace garland
