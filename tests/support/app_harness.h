// AppHarness: the whole program (an Application) over the fakes, with the
// data files in a scratch directory. Keys can be typed at once (`type`) or
// "later" (`typeLater`): a later key reaches the keyboard buffer only when
// the program next waits (for input, or in a pause of the show) with the
// buffer empty, as an operator's key would (FakeTerminal's later batches,
// released during sleeps too). The run ends with ScriptEnded when nothing
// is left.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "support/fake_platform.h"
#include "support/fakes.h"

namespace garland::testing {

struct AppHarness : FakePlatform {
  static constexpr std::string_view kSpeedFile = "1030\r\n";
  static std::string timesFile();

  AppHarness();
  explicit AppHarness(const std::function<void(ScratchDirectory&)>& prepare);

  // Keys in the buffer from the start (CP866 text, one key per byte).
  void type(std::string_view text) { terminal.type(text); }
  void press(KeyCode key) { terminal.press(key); }
  // Keys typed while the program waits.
  void typeLater(std::string_view text) { terminal.typeLater(text); }
  void pressLater(KeyCode key) { terminal.pressLater(key); }
  void doLater(std::function<void()> action) { terminal.doLater(std::move(action)); }

  // Runs the program until it ends (its exit status) or the script is spent
  // (nullopt).
  std::optional<int> run();

  const ScreenGrid& screen() const { return app.system().screen.grid(); }
  std::string row(int r) const;
  Cell cell(int r, int c) const { return screen().at(r, c); }
  std::vector<std::uint8_t> portBytes() const { return port.bytes(); }

  // Hears of an error report once it is on the screen (the Application's
  // ErrorShown), when set.
  std::function<void(const std::string& errorLine)> errorShown;

  ScratchDirectory dir;
  mutable Application app;
};

}  // namespace garland::testing
