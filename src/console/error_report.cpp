#include "console/error_report.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "boundary/timer.h"
#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "core/fatal_error.h"

namespace garland {

namespace {

constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
// The short pause of the report before it waits for a key.
constexpr std::chrono::milliseconds kReportPause{300};

// The code location of the report: the source line as a segment:offset pair.
std::string codeAddress(unsigned line) {
  char text[16];
  std::snprintf(text, sizeof text, "0000:%04X", line & 0xFFFFu);
  return text;
}

}  // namespace

void fatalErrorReport(Screen& screen, KeyboardBuffer& keys, Timer& timer, const FatalError& error,
                      const ReportShown& shown) {
  // The report is written in light grey on black, whatever was in force.
  screen.setColors(7, 0);
  screen.lineEnd();
  std::string line = error.what();
  line += " in module ";
  line += error.module();
  line += " at address ";
  line += codeAddress(error.line());
  screen.print(line);
  screen.lineEnd();
  breakReport(screen, keys, timer, shown);
}

void breakReport(Screen& screen, KeyboardBuffer& keys, Timer& timer, const ReportShown& shown) {
  screen.setColors(7, 0);
  screen.lineEnd();
  screen.print(kHitAnyKey);
  screen.present();
  if (shown) shown();
  timer.sleepUntil(timer.now() + kReportPause);
  while (!keys.pollKey().empty()) {
  }
  while (keys.pollKey().empty()) keys.waitForInput();
  screen.lineEnd();
  screen.present();
}

}  // namespace garland
