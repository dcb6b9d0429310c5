/*
 * Chooses the first sound output that can be opened and hides the wait for it behind an
 * OpeningSound. The opener runs without the lock; start and stop meanwhile only keep or drop one
 * pending tone under it. finishOpening then publishes the output, plays what is left of that tone
 * and wakes awaitOpen.
 */
#include "platform/sound/sound_output.h"

#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "platform/process/quiet_thread.h"
#include "platform/sound/pcspkr_sound.h"
#ifdef GARLAND_HAVE_ALSA
#include "platform/sound/alsa_sound.h"
#endif

namespace garland {

std::unique_ptr<SoundOutput> openSoundOutput(std::span<const SoundOpener> openers) {
  for (const SoundOpener& open : openers) {
    try {
      if (auto output = open()) return output;
    } catch (const std::bad_alloc&) {
      // Running out of memory is not the failure of one device, so the next opener is not tried.
      throw;
    } catch (const std::exception&) {
      // This one could not be set up (its thread, for one): try the next.
    }
  }
  return std::make_unique<SilentSound>();
}

std::unique_ptr<SoundOutput> openSoundOutput() {
  return std::make_unique<OpeningSound>([] {
    const SoundOpener openers[] = {
        [] { return std::unique_ptr<SoundOutput>(PcSpeakerSound::open()); },
#ifdef GARLAND_HAVE_ALSA
        [] { return std::unique_ptr<SoundOutput>(AlsaSound::open()); },
#endif
    };
    return openSoundOutput(openers);
  });
}

OpeningSound::OpeningSound(const SoundOpener& open, Now now) : now_(std::move(now)) {
  try {
    // The opener is captured by copy, since the reference may be dead before the thread uses it.
    opener_ = startQuietThread([this, open] { finishOpening(open); });
  } catch (const std::system_error&) {
    finishOpening(open);
  }
}

OpeningSound::~OpeningSound() {
  if (opener_.joinable()) opener_.join();
}

void OpeningSound::finishOpening(const SoundOpener& open) {
  std::unique_ptr<SoundOutput> output;
  try {
    output = open();
  } catch (...) {
    // Only a lack of memory gets here: the tones stay silence.
  }
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
  if (output_ && due_) {
    // A tone of 500 ms asked for 200 ms before this point sounds for 300 ms; one whose end has
    // passed is dropped.
    const auto left = due_->end - now_();
    if (left > Clock::duration::zero()) output_->start(due_->hertz, left);
  }
  due_.reset();
  opening_ = false;
  ended_.notify_all();
}

void OpeningSound::start(int hertz, std::chrono::nanoseconds length) {
  std::lock_guard lock(mutex_);
  if (output_) {
    output_->start(hertz, length);
  } else if (opening_) {
    due_ = Tone{hertz, now_() + std::chrono::duration_cast<Clock::duration>(length)};
  }
}

void OpeningSound::stop() {
  std::lock_guard lock(mutex_);
  if (output_) output_->stop();
  due_.reset();
}

bool OpeningSound::awaitOpen() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return !opening_; });
  // SilentSound counts as an output too, so true does not promise an audible device.
  return output_ != nullptr;
}

}  // namespace garland
