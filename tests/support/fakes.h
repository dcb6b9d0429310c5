// Fakes of the platform for the tests: a terminal with scripted keys, a
// timer whose clock only moves when something sleeps, a port that records
// its bytes, a sound output that records its tones, and a settable time.
//
// The terminal's keys come in two kinds. Keys typed with type/press are in
// the keyboard buffer from the start (typed ahead). Keys typed "later" come
// in batches, as an operator types after seeing the screen: a batch reaches
// the buffer only when the program waits for input (waitForInput) with the
// buffer empty, one batch per wait; with FakeTimer::releaseDuringSleeps,
// also when a pause of the program ends with the buffer empty. A run ends
// with ScriptEnded when the program waits with nothing left to give. A wait
// until a deadline (waitForInputUntil) that finds no key sleeps on the timer
// until the deadline instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/keyboard.h"
#include "boundary/screen_grid.h"
#include "boundary/terminal.h"
#include "boundary/timer.h"
#include "core/key_code.h"
#include "devices/clock.h"
#include "devices/lamp_port.h"
#include "devices/speaker.h"
#include "support/stack_depth.h"

namespace garland {
class KeyboardBuffer;
}

namespace garland::testing {

// Thrown by the fakes when a scripted run has nothing left to do: the
// terminal waits for input with no key left, or the timer has slept more
// often than its budget allows.
struct ScriptEnded {};

class FakeTerminal;

class FakeTimer : public Timer {
 public:
  TimePoint now() override { return now_; }
  void sleepUntil(TimePoint deadline) override;

  void advance(Duration d) { now_ += d; }
  // Every sleep, as the duration slept.
  std::vector<Duration> sleeps;
  // After this many sleeps the next one throws ScriptEnded (0: no limit).
  std::size_t sleepBudget = 0;
  // When set, every sleep that ends with this terminal's keyboard buffer
  // empty releases its next later batch: the operator types during a pause
  // of the show, too.
  FakeTerminal* releaseDuringSleeps = nullptr;

 private:
  TimePoint now_ = TimePoint{} + std::chrono::hours(1);
};

class FakeTerminal : public Terminal {
 public:
  void present(const ScreenGrid& grid) override;
  std::optional<KeyCode> readKey() override;
  void waitForInput(std::chrono::milliseconds timeout) override;
  void waitForInputUntil(Timer& timer, Timer::TimePoint deadline) override;
  void beep() override { ++beeps; }
  bool fits(int rows) override { return rows <= displayRows; }
  void setNoticeKeys(std::string_view text) override { noticeKeys = text; }

  // The rows the display shows; a grid with more gets the size notice.
  int displayRows = 43;
  // The size notice's line of keys, as last set.
  std::string noticeKeys;

  // Keys in the buffer from the start: text is typed character by character
  // (CP866 bytes, one key per byte).
  void type(std::string_view cp866Text);
  void press(KeyCode key) { keys_.push_back(key); }
  void pressScan(std::uint8_t scanCode) { keys_.push_back(KeyCode::extended(scanCode)); }
  // Keys in the buffer now (typed ahead or released, not yet read), with
  // those the keyboard buffer has taken from the terminal.
  std::size_t keysLeft() const;
  // The keyboard buffer that reads this terminal (set by the fixtures),
  // whose keys count as the terminal's.
  const KeyboardBuffer* reader = nullptr;

  // Keys typed later (see the top of this file): a batch of keys that
  // arrive together, one key on its own, or text one character per batch.
  void later(std::vector<KeyCode> batch) { later_.push_back({std::move(batch), {}}); }
  void pressLater(KeyCode key) { later({key}); }
  void pressScanLater(std::uint8_t scanCode) { pressLater(KeyCode::extended(scanCode)); }
  void typeLater(std::string_view cp866Text);
  // Runs `action` when the script gets this far, that is just before the
  // next batch is released (the batch follows at once).
  void doLater(std::function<void()> action) { later_.push_back({{}, std::move(action)}); }
  // Moves the next later batch into the buffer, first running the actions
  // before it. False when no batch was left.
  bool releaseLater();
  // Later batches and actions not yet released.
  std::size_t laterLeft() const { return later_.size(); }

  // The grid as last presented.
  std::optional<ScreenGrid> shown;
  int presents = 0;
  int beeps = 0;
  int waits = 0;
  // The timeout of every waitForInput.
  std::vector<std::chrono::milliseconds> timeouts;
  // Waits without a key allowed before the run ends (ScriptEnded).
  int idleWaitsAllowed = 0;
  // The stack depth at every key read (for the checks that loops return).
  StackDepth keyReadDepth;

 private:
  struct LaterItem {
    std::vector<KeyCode> batch;  // released when `action` is empty
    std::function<void()> action;
  };
  std::deque<KeyCode> keys_;
  std::deque<LaterItem> later_;
  int idleWaits_ = 0;
};

class FakePort : public PortOutput {
 public:
  void writeData(PortIndex port, std::uint8_t byte) override {
    writes.emplace_back(port.entry().address, byte);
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
