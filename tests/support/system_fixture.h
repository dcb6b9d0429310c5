// SystemFixture: a whole System over the fakes, with the three data files
// written into a scratch directory first, for tests of the screens, the
// dialogs, the player and the editor.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "app/system.h"
#include "console/screen_grid.h"
#include "screens/context.h"
#include "support/fakes.h"

namespace garland::testing {

// A FakeTerminal with a second queue of keys the operator types "later":
// each reaches the keyboard buffer only when the program waits for input
// with the buffer empty, one key per wait. Keys typed with type/press are
// there from the start (typed ahead), so a dialog that discards keys typed
// ahead still gets its answer from the later ones.
class ScriptedTerminal : public FakeTerminal {
 public:
  void typeLater(std::string_view cp866Text);
  void pressLater(KeyCode key) { later_.push_back(key); }
  void pressScanLater(std::uint8_t scanCode) { later_.push_back(KeyCode::extended(scanCode)); }
  std::size_t laterKeysLeft() const { return later_.size(); }

  void waitForInput(std::chrono::milliseconds timeout) override;

 private:
  std::deque<KeyCode> later_;
};

struct SystemFixture {
  // The files every fixture starts with: the base show, LPT1 at speed 30,
  // and eight working-time entries.
  static std::string defaultShowFile();  // the 112 digits of the base show + CR LF
  static constexpr std::string_view kDefaultSpeedFile = "1030\r\n";
  static std::string defaultTimesFile();  // 24 valid items

  // Writes the default files, then lets `prepare` change or remove them,
  // then builds the System. Nothing is loaded yet (see loadFiles).
  SystemFixture();
  explicit SystemFixture(const std::function<void(ScratchDirectory&)>& prepare);
  SystemFixture(const SystemFixture&) = delete;
  SystemFixture& operator=(const SystemFixture&) = delete;

  // The start-up loads: fragment table, settings, working times.
  void loadFiles();

  Context& context() { return system.context; }

  // UTF-8 text of row r (80 characters) of the console's grid.
  std::string row(int r) const;
  // CP866 bytes of row r.
  std::string rowBytes(int r) const;
  // One cell of the console's grid.
  Cell cell(int r, int c) const;
  // UTF-8 text of `length` cells of row r from column c.
  std::string text(int r, int c, int length) const;

  ScriptedTerminal terminal;
  FakeTimer timer;
  FakePort port;
  FakeSound sound{timer};
  FakeTimeSource time;
  FakeKeyboard keyboard;
  ScratchDirectory dir;
  System system;

 private:
  Platform writeFilesAndMakePlatform(const std::function<void(ScratchDirectory&)>& prepare);
};

}  // namespace garland::testing
