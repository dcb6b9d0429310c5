// SystemFixture: a whole System over the fakes, with the three data files
// written into a scratch directory first, for tests of the screens, the
// dialogs, the player and the editor.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/system.h"
#include "boundary/screen_grid.h"
#include "screens/context.h"
#include "support/fake_platform.h"
#include "support/fakes.h"

namespace garland::testing {

// The terminal's later keys are released when the program waits for input
// (not in its pauses).
struct SystemFixture : FakePlatform {
  // The files every fixture starts with: the base show (baseShowFile in
  // support/base_show.h), LPT1 at speed 30, and eight working-time entries.
  static constexpr std::string_view kDefaultSpeedFile = "1030\r\n";
  static std::string defaultTimesFile();  // 24 valid items

  // Writes the default files, then lets `prepare` change or remove them,
  // then builds the System. Nothing is loaded yet (see loadFiles).
  SystemFixture();
  explicit SystemFixture(const std::function<void(ScratchDirectory&)>& prepare);
  SystemFixture(const SystemFixture&) = delete;
  SystemFixture& operator=(const SystemFixture&) = delete;
  ~SystemFixture() = default;

  // The start-up loads: fragment table, settings, working times.
  void loadFiles();

  Context& context() { return system.context; }

  // UTF-8 text of row r (80 characters) of the screen's grid.
  std::string row(int r) const;
  // CP866 bytes of row r.
  std::string rowBytes(int r) const;
  // One cell of the screen's grid.
  Cell cell(int r, int c) const;
  // UTF-8 text of `length` cells of row r from column c.
  std::string text(int r, int c, int length) const;

  ScratchDirectory dir;
  System system;

 private:
  Platform writeFilesAndMakePlatform(const std::function<void(ScratchDirectory&)>& prepare);
};

}  // namespace garland::testing
