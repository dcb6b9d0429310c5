// PcSpeakerSound: tones on the PC speaker through its input device
// (EV_SND/SND_TONE). The kernel holds a tone until told otherwise, so a
// small thread ends each tone when its length has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "boundary/sound_output.h"

namespace garland {

class PcSpeakerSound final : public SoundOutput {
 public:
  static constexpr const char* kDevicePath = "/dev/input/by-path/platform-pcspkr-event-spkr";

  // Null when the device cannot be opened for writing.
  static std::unique_ptr<PcSpeakerSound> open(const std::string& path = kDevicePath);

  // Takes over `fd`, an open event device.
  explicit PcSpeakerSound(int fd);
  ~PcSpeakerSound() override;
  PcSpeakerSound(const PcSpeakerSound&) = delete;
  PcSpeakerSound& operator=(const PcSpeakerSound&) = delete;

  void start(int hertz, std::chrono::nanoseconds length) override;
  void stop() override;

 private:
  using Clock = std::chrono::steady_clock;

  // Sets the speaker to `hertz` (0: quiet). Called with mutex_ held.
  void send(int hertz);
  void endTones();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> toneEnd_;  // when the sounding tone stops
  bool quit_ = false;
  std::thread stopper_;
};

}  // namespace garland
