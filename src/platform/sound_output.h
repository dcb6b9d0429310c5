// The sound output the program plays its tones on: the PC speaker where its
// input device can be opened, else the default ALSA playback device, else
// silence. None of them writes anything to the terminal.
#pragma once

#include <chrono>
#include <memory>

#include "devices/speaker.h"

namespace garland {

// Plays nothing; the speaker's timing still holds over it.
class SilentSound final : public SoundOutput {
 public:
  void start(int, std::chrono::nanoseconds) override {}
  void stop() override {}
};

std::unique_ptr<SoundOutput> openSoundOutput();

}  // namespace garland
