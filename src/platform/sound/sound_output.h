// The sound output the program plays its tones on: the PC speaker where its
// input device can be opened, else the default ALSA playback device, else
// silence. None of them writes anything to the terminal. An output that
// cannot be set up (its device missing, or its tone thread refused by the
// system) gives way to the next. The devices are opened on a thread of
// their own, so that the start of the program does not wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "boundary/sound_output.h"

namespace garland {

// Plays nothing; the speaker's timing still holds over it.
class SilentSound final : public SoundOutput {
 public:
  void start(int, std::chrono::nanoseconds) override {}
  void stop() override {}
};

// Opens one sound output: null when it cannot be had; may throw when its
// device opened but the rest of its set-up failed.
using SoundOpener = std::function<std::unique_ptr<SoundOutput>()>;

// The first of `openers` that gives an output, silence when none does.
std::unique_ptr<SoundOutput> openSoundOutput(std::span<const SoundOpener> openers);
// The PC speaker, then ALSA, then silence, opened as an OpeningSound.
std::unique_ptr<SoundOutput> openSoundOutput();

// A sound output that is opened on a thread of its own (on the calling
// thread when no thread can be had) while the program goes on. The tone
// asked for last before it is open sounds for what is left of its length
// once it opens; until then, and for good when nothing opens, tones are
// silence, as on a missing device.
class OpeningSound final : public SoundOutput {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // `open` gives the output, or null (or throws) when there is none; `now`
  // tells the time by which a tone asked for early is cut short.
  explicit OpeningSound(const SoundOpener& open, Now now = Clock::now);
  // Waits for the opening to end.
  ~OpeningSound() override;
  OpeningSound(const OpeningSound&) = delete;
  OpeningSound& operator=(const OpeningSound&) = delete;

  void start(int hertz, std::chrono::nanoseconds length) override;
  void stop() override;

  // Waits for the opening to end; true when it gave an output.
  bool awaitOpen();

 private:
  struct Tone {
    int hertz;
    Clock::time_point end;
  };

  // Opens the output and hands it the tone that is due.
  void finishOpening(const SoundOpener& open);

  Now now_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool opening_ = true;
  std::unique_ptr<SoundOutput> output_;  // once open
  std::optional<Tone> due_;              // asked for while opening
  std::thread opener_;
};

}  // namespace garland
