/*
 * Builds a System over the fakes and reads its screen back as text. The order of construction
 * matters: the fakes in the base class come first, then dir, then system, whose initialiser writes
 * the data files before the System is built on them.
 */
#include "support/system_fixture.h"

#include "core/cp866.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "files/working_times.h"
#include "support/base_show.h"

namespace garland::testing {

std::string SystemFixture::defaultTimesFile() {
  std::string text;
  for (int k = 1; k <= 8; ++k) {
    // For k = 1 the line is 100,150,"entry1".
    text += std::to_string(k * 100) + "," + std::to_string(k * 100 + 50) + ",\"entry" +
            std::to_string(k) + "\"\r\n";
  }
  return text;
}

SystemFixture::SystemFixture() : SystemFixture([](ScratchDirectory&) {}) {}

SystemFixture::SystemFixture(const std::function<void(ScratchDirectory&)>& prepare)
    : system(writeFilesAndMakePlatform(prepare), dir.path()) {
  // Without this, keysLeft would miss the keys the System's buffer has already taken from the
  // terminal.
  terminal.reader = &system.keys;
}

Platform SystemFixture::writeFilesAndMakePlatform(
    const std::function<void(ScratchDirectory&)>& prepare) {
  dir.write(FragmentTable::kFileName, baseShowFile());
  dir.write(Settings::kFileName, kDefaultSpeedFile);
  dir.write(WorkingTimes::kFileName, defaultTimesFile());
  // Runs last, so that it can overwrite or delete the defaults.
  if (prepare) prepare(dir);
  return platform();
}

void SystemFixture::loadFiles() {
  system.table.rebuild();
  system.settings.load();
  system.times.load();
}

std::string SystemFixture::row(int r) const {
  return cp866ToUtf8(rowBytes(r));
}

std::string SystemFixture::rowBytes(int r) const {
  return system.screen.grid().rowBytes(r);
}

Cell SystemFixture::cell(int r, int c) const {
  return system.screen.grid().at(r, c);
}

// Cut as CP866, where a cell is one byte, and converted afterwards; offsets into UTF-8 would not
// match columns. Column 1 is offset 0.
std::string SystemFixture::text(int r, int c, int length) const {
  return cp866ToUtf8(
      rowBytes(r).substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(length)));
}

}  // namespace garland::testing
