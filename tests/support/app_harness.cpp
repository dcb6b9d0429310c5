#include "support/app_harness.h"

#include "core/cp866.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "files/working_times.h"

namespace garland::testing {

void LaterKeys::release() {
  while (!pending_.empty()) {
    Item item = std::move(pending_.front());
    pending_.pop_front();
    if (!item.action) {
      terminal_.press(item.key);
      return;
    }
    item.action();
  }
}

void HarnessTerminal::waitForInput(std::chrono::milliseconds timeout) {
  if (keysLeft() == 0) later.release();
  FakeTerminal::waitForInput(timeout);
}

std::optional<KeyCode> HarnessTerminal::readKey() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (frame < lowestFrame) lowestFrame = frame;
  if (frame > highestFrame) highestFrame = frame;
  return FakeTerminal::readKey();
}

void HarnessTimer::sleepUntil(TimePoint deadline) {
  FakeTimer::sleepUntil(deadline);
  if (terminal_.keysLeft() == 0) later_.release();
}

std::string AppHarness::baseShowFile() {
  return std::string(FragmentTable::kBaseShowText) + "\r\n";
}

std::string AppHarness::timesFile() {
  std::string text;
  for (int k = 1; k <= 8; ++k)
    text += std::to_string(k * 11) + "," + std::to_string(k * 11) + ",\"data_" + std::to_string(k) +
            ".qz4\"\r\n";
  return text;
}

namespace {

Platform writeFiles(ScratchDirectory& dir, const std::function<void(ScratchDirectory&)>& prepare,
                    Platform platform) {
  dir.write(FragmentTable::kFileName, AppHarness::baseShowFile());
  dir.write(Settings::kFileName, AppHarness::kSpeedFile);
  dir.write(WorkingTimes::kFileName, AppHarness::timesFile());
  if (prepare) prepare(dir);
  return platform;
}

}  // namespace

AppHarness::AppHarness() : AppHarness([](ScratchDirectory&) {}) {}

AppHarness::AppHarness(const std::function<void(ScratchDirectory&)>& prepare)
    : app(writeFiles(dir, prepare, Platform{terminal, port, sound, time, timer, keyboard}),
          dir.path()) {}

void AppHarness::typeLater(std::string_view text) {
  for (const char c : text) terminal.later.add(KeyCode::character(static_cast<std::uint8_t>(c)));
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
