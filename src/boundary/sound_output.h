// SoundOutput: the boundary to whatever makes the tones (the PC speaker,
// a sound card). It only makes sound; the Speaker keeps the timing.
#pragma once

#include <chrono>

namespace garland {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts a square wave of `hertz` (0: silence) that ends by itself after
  // `length` unless stopped or replaced first. Returns at once.
  virtual void start(int hertz, std::chrono::nanoseconds length) = 0;
  // Stops what sounds.
  virtual void stop() = 0;
};

}  // namespace garland
