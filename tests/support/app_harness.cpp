/*
 * Writes default data files to a scratch directory, builds the Application over the fakes, and
 * turns the end of a run into an exit status or nullopt.
 */
#include "support/app_harness.h"

#include "core/cp866.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "files/working_times.h"
#include "support/base_show.h"

namespace garland::testing {

std::string AppHarness::timesFile() {
  std::string text;
  // k = 1 gives 11,11,"data_1.qz4" and k = 8 gives 88,88,"data_8.qz4".
  for (int k = 1; k <= 8; ++k)
    text += std::to_string(k * 11) + "," + std::to_string(k * 11) + ",\"data_" + std::to_string(k) +
            ".qz4\"\r\n";
  return text;
}

namespace {

// Runs while the arguments for app are evaluated, so the files are written before the Application
// is constructed; prepare comes after the defaults.
Platform writeFiles(ScratchDirectory& dir, const std::function<void(ScratchDirectory&)>& prepare,
                    Platform platform) {
  dir.write(FragmentTable::kFileName, baseShowFile());
  dir.write(Settings::kFileName, AppHarness::kSpeedFile);
  dir.write(WorkingTimes::kFileName, AppHarness::timesFile());
  if (prepare) prepare(dir);
  return platform;
}

}  // namespace

AppHarness::AppHarness() : AppHarness([](ScratchDirectory&) {}) {}

AppHarness::AppHarness(const std::function<void(ScratchDirectory&)>& prepare)
    : app(writeFiles(dir, prepare, platform()), dir.path(), {}, nullptr,
          [this](const std::string& line) {
            // Checked at each report, so a test may set errorShown after construction.
            if (errorShown) errorShown(line);
          }) {
  timer.releaseDuringSleeps = &terminal;
  terminal.reader = &app.system().keys;
}

std::optional<int> AppHarness::run() {
  try {
    return app.run();
  } catch (const ScriptEnded&) {
    return std::nullopt;
  }
}

std::string AppHarness::row(int r) const {
  return cp866ToUtf8(screen().rowBytes(r));
}

}  // namespace garland::testing
