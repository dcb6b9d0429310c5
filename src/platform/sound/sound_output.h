// The sound output the program plays its tones on: the PC speaker where its
// input device can be opened, else the default ALSA playback device, else
// silence. None of them writes anything to the terminal. An output that
// cannot be set up (its device missing, or its tone thread refused by the
// system) gives way to the next.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "devices/speaker.h"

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
// The PC speaker, then ALSA, then silence.
std::unique_ptr<SoundOutput> openSoundOutput();

}  // namespace garland
