// AppHarness: the whole program (an Application) over the fakes, with the
// data files in a scratch directory. Keys can be typed at once (`type`) or
// "later" (`typeLater`): a later key reaches the keyboard buffer only when
// the program next waits (for input, or in a pause of the show) with the
// buffer empty, as an operator's key would. The run ends with ScriptEnded when nothing is left.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "support/fakes.h"

namespace garland::testing {

class HarnessTerminal;

// Keys the operator types while the program waits.
class LaterKeys {
 public:
  explicit LaterKeys(FakeTerminal& terminal) : terminal_(terminal) {}
  void add(KeyCode key) { pending_.push_back({key, {}}); }
  // Runs `action` when the program gets this far in the script; the next
  // item follows at once.
  void add(std::function<void()> action) { pending_.push_back({KeyCode(), std::move(action)}); }
  // Moves the next later key into the keyboard buffer.
  void release();
  std::size_t left() const { return pending_.size(); }

 private:
  FakeTerminal& terminal_;
  struct Item {
    KeyCode key;  // typed when `action` is empty
    std::function<void()> action;
  };
  std::deque<Item> pending_;
};

class HarnessTerminal : public FakeTerminal {
 public:
  HarnessTerminal() : later(*this) {}
  void waitForInput(std::chrono::milliseconds timeout) override;
  std::optional<KeyCode> readKey() override;

  LaterKeys later;
  // The lowest and highest stack address seen at a key read.
  std::uintptr_t lowestFrame = UINTPTR_MAX;
  std::uintptr_t highestFrame = 0;
};

class HarnessTimer : public FakeTimer {
 public:
  HarnessTimer(FakeTerminal& terminal, LaterKeys& later) : terminal_(terminal), later_(later) {}
  void sleepUntil(TimePoint deadline) override;

 private:
  FakeTerminal& terminal_;
  LaterKeys& later_;
};

struct AppHarness {
  static std::string baseShowFile();
  static constexpr std::string_view kSpeedFile = "1030\r\n";
  static std::string timesFile();

  AppHarness();
  explicit AppHarness(const std::function<void(ScratchDirectory&)>& prepare);

  // Keys in the buffer from the start (CP866 text, one key per byte).
  void type(std::string_view text) { terminal.type(text); }
  void press(KeyCode key) { terminal.press(key); }
  // Keys typed while the program waits.
  void typeLater(std::string_view text);
  void pressLater(KeyCode key) { terminal.later.add(key); }
  void doLater(std::function<void()> action) { terminal.later.add(std::move(action)); }

  // Runs the program until it ends (its exit status) or the script is spent
  // (nullopt).
  std::optional<int> run();

  const ScreenGrid& screen() const { return app.system().console.grid(); }
  std::string row(int r) const;
  Cell cell(int r, int c) const { return screen().at(r, c); }
  std::vector<std::uint8_t> portBytes() const { return port.bytes(); }

  ScratchDirectory dir;
  HarnessTerminal terminal;
  HarnessTimer timer{terminal, terminal.later};
  FakePort port;
  FakeSound sound{timer};
  FakeTimeSource time;
  FakeKeyboard keyboard;
  mutable Application app;
};

}  // namespace garland::testing
