// AlsaSound: tones as a square wave on the default ALSA playback device,
// written by a thread of its own so that no caller waits on the device.
// Present only where the program is built with ALSA; libasound itself is
// loaded when the device is first opened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "boundary/sound_output.h"

struct _snd_pcm;

namespace garland {

class AlsaSound final : public SoundOutput {
 public:
  static constexpr unsigned kRate = 48000;

  // Null when libasound cannot be loaded or the device cannot be opened or
  // set up; ALSA's own error messages are kept off the terminal.
  static std::unique_ptr<AlsaSound> open();

  // Takes over `pcm`, a playback device set to kRate, mono, 16 bits, opened
  // by open().
  explicit AlsaSound(_snd_pcm* pcm);
  ~AlsaSound() override;
  AlsaSound(const AlsaSound&) = delete;
  AlsaSound& operator=(const AlsaSound&) = delete;

  // Frequencies the device cannot play (half the rate and above) sound as a
  // silence of the same length.
  void start(int hertz, std::chrono::nanoseconds length) override;
  void stop() override;

 private:
  void play();

  _snd_pcm* pcm_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int hertz_ = 0;
  unsigned long long framesLeft_ = 0;  // of the tone that sounds
  bool cut_ = false;                   // drop what the device still holds
  bool quit_ = false;
  std::thread player_;
};

}  // namespace garland
