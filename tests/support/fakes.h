// Fakes of the platform for the tests: a terminal with scripted keys, a
// timer whose clock only moves when something sleeps, a port that records
// its bytes, a sound output that records its tones, and a settable time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "core/key_code.h"
#include "core/timer.h"
#include "devices/clock.h"
#include "devices/lamp_port.h"
#include "devices/speaker.h"

namespace garland::testing {

// Thrown by the fakes when a scripted run has nothing left to do: the
// terminal waits for input with no key left, or the timer has slept more
// often than its budget allows.
struct ScriptEnded {};

class FakeTimer : public Timer {
 public:
  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint deadline) override;

  void advance(Duration d) { now_ += d; }
  // Every sleep, as the duration slept.
  std::vector<Duration> sleeps;
  // After this many sleeps the next one throws ScriptEnded (0: no limit).
  std::size_t sleepBudget = 0;

 private:
  TimePoint now_ = TimePoint{} + std::chrono::hours(1);
};

class FakeTerminal : public Terminal {
 public:
  void present(const ScreenGrid& grid) override;
  std::optional<KeyCode> readKey() override;
  void waitForInput(std::chrono::milliseconds timeout) override;
  void beep() override { ++beeps; }

  // Queues keys: printable text is typed character by character (CP866 bytes).
  void type(std::string_view cp866Text);
  void press(KeyCode key) { keys_.push_back(key); }
  void pressScan(std::uint8_t scanCode) { keys_.push_back(KeyCode::extended(scanCode)); }
  std::size_t keysLeft() const { return keys_.size(); }

  // The grid as last presented.
  std::optional<ScreenGrid> shown;
  int presents = 0;
  int beeps = 0;
  int waits = 0;
  // Waits without a key allowed before the run ends (ScriptEnded).
  int idleWaitsAllowed = 0;

 private:
  std::deque<KeyCode> keys_;
  int idleWaits_ = 0;
};

class FakePort : public PortOutput {
 public:
  void writeData(const PortEntry& port, std::uint8_t byte) override {
    writes.emplace_back(port.address, byte);
  }
  std::vector<std::pair<int, std::uint8_t>> writes;
  std::vector<std::uint8_t> bytes() const;
};

class FakeSound : public SoundOutput {
 public:
  struct Event {
    int hertz;  // -1 for stop
    std::chrono::nanoseconds length;
    Timer::TimePoint at;
  };
  explicit FakeSound(Timer& timer) : timer_(timer) {}
  void start(int hertz, std::chrono::nanoseconds length) override {
    events.push_back({hertz, length, timer_.now()});
  }
  void stop() override { events.push_back({-1, {}, timer_.now()}); }
  std::vector<Event> events;
  // The frequencies started, in order (silences as 0).
  std::vector<int> frequencies() const;

 private:
  Timer& timer_;
};

class FakeTimeSource : public TimeSource {
 public:
  LocalTime now() override { return time; }
  LocalTime time{2023, 1, 5, 7, 4, 9, 0};
};

class FakeKeyboard : public Keyboard {
 public:
  void setNumLock() override { ++calls; }
  int calls = 0;
};

// A fresh scratch directory, removed again at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace garland::testing
