// Tests of the fatal error report and the break report: their layout on the
// screen, their colours, the pause, the flushed keys and the one key they
// wait for.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <source_location>
#include <string>

#include "console/error_report.h"
#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "core/fatal_error.h"
#include "support/fakes.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::FakeTimer;
using testing::ScriptEnded;

// A timer that notes what the screen showed when the pause began and lets
// a key arrive during the pause.
class PauseTimer : public FakeTimer {
 public:
  explicit PauseTimer(FakeTerminal& terminal) : terminal_(terminal) {}
  void sleepUntil(TimePoint deadline) override {
    shownAtPause = terminal_.shown;
    terminal_.type("p");
    FakeTimer::sleepUntil(deadline);
  }
  std::optional<ScreenGrid> shownAtPause;

 private:
  FakeTerminal& terminal_;
};

// The operator presses a key when the report waits for one.
class ErrorReportTest : public ::testing::Test {
 protected:
  ErrorReportTest() { terminal.pressLater(KeyCode::character('k')); }

  std::string row(int r) const {
    std::string bytes = screen.grid().rowBytes(r);
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  std::string dump() const { return testing::textDump(screen.grid()); }

  FakeTerminal terminal;
  PauseTimer timer{terminal};
  Screen screen{terminal, timer};
  KeyboardBuffer keys{terminal, timer, screen};
};

TEST_F(ErrorReportTest, ReportLayoutOnTheScreen) {
  screen.moveCursor(3, 20);
  screen.print("abc");
  fatalErrorReport(screen, keys, timer, FatalError(message::kFileNotFound));

  EXPECT_EQ(row(3), std::string(19, ' ') + "abc") << dump();
  const std::regex first(
      "File not found in module error_report_test at address [0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_TRUE(std::regex_match(row(4), first)) << dump();
  EXPECT_EQ(row(5), "") << "one empty row after the message\n" << dump();
  EXPECT_EQ(row(6), "Hit any key to return to system") << dump();
  EXPECT_EQ(row(7), "") << dump();
  EXPECT_EQ(screen.grid().cursor.row, 7) << "a line end after the key";
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  ASSERT_TRUE(terminal.shown.has_value());
  EXPECT_EQ(*terminal.shown, screen.grid()) << "the final screen is presented";
}

TEST_F(ErrorReportTest, ReportIsWrittenInGreyOnBlack) {
  screen.setColors(30, 5);
  fatalErrorReport(screen, keys, timer, FatalError(message::kDiskFull));
  for (const int r : {2, 4}) {
    for (int c = 1; c <= 9; ++c) {
      EXPECT_EQ(screen.grid().at(r, c).attr, makeAttribute(7, 0))
          << r << "," << c << "\n"
          << testing::attrDump(screen.grid());
    }
  }
  EXPECT_EQ(row(2).substr(0, 9), "Disk full");
}

TEST_F(ErrorReportTest, AddressFollowsTheLineOfTheError) {
  const FatalError a(message::kOverflow);
  const FatalError b(message::kOverflow);
  terminal.pressLater(KeyCode::character('k'));  // a key for each report
  fatalErrorReport(screen, keys, timer, a);
  const std::string first = row(2);
  screen.clearScreen();
  fatalErrorReport(screen, keys, timer, b);
  EXPECT_NE(first, row(2)) << "two places of error give two addresses";
}

TEST_F(ErrorReportTest, PausesAfterShowingThePromptThenFlushesTypedKeys) {
  terminal.type("ahead");
  fatalErrorReport(screen, keys, timer, FatalError(message::kInputPastEnd));

  ASSERT_EQ(timer.sleeps.size(), 1u);
  EXPECT_GE(timer.sleeps[0], 100ms);
  EXPECT_LE(timer.sleeps[0], 1s);
  ASSERT_TRUE(timer.shownAtPause.has_value());
  EXPECT_NE(testing::textDump(*timer.shownAtPause).find("Hit any key to return to system"),
            std::string::npos)
      << "the prompt is on the screen during the pause";
  // The keys typed ahead and during the pause are gone; the key that ended
  // the report came after them.
  EXPECT_EQ(terminal.keysLeft(), 0u);
  EXPECT_EQ(terminal.waits, 1);
}

// Nobody may be at the keyboard: whoever runs the program hears of the
// report as soon as it is on the screen, before the pause and the key.
TEST_F(ErrorReportTest, TellsOfTheReportOnceItIsOnTheScreenBeforeThePauseAndTheKey) {
  int told = 0;
  std::optional<ScreenGrid> shownWhenTold;
  std::size_t sleepsWhenTold = 99;
  int waitsWhenTold = 99;
  fatalErrorReport(screen, keys, timer, FatalError(message::kFileNotFound), [&] {
    ++told;
    shownWhenTold = terminal.shown;
    sleepsWhenTold = timer.sleeps.size();
    waitsWhenTold = terminal.waits;
  });
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(shownWhenTold.has_value());
  const std::string text = testing::textDump(*shownWhenTold);
  EXPECT_NE(text.find("File not found in module "), std::string::npos) << text;
  EXPECT_NE(text.find("Hit any key to return to system"), std::string::npos) << text;
  EXPECT_EQ(sleepsWhenTold, 0u) << "before the pause";
  EXPECT_EQ(waitsWhenTold, 0) << "before the wait for a key";
}

TEST_F(ErrorReportTest, RunOutOfScriptedKeysPropagates) {
  FakeTerminal silent;
  FakeTimer plainTimer;
  Screen quietScreen(silent, plainTimer);
  KeyboardBuffer quietKeys(silent, plainTimer, quietScreen);
  EXPECT_THROW(
      fatalErrorReport(quietScreen, quietKeys, plainTimer, FatalError(message::kFileNotFound)),
      ScriptEnded);
}

TEST_F(ErrorReportTest, BreakReportFollowsTheTypedText) {
  screen.moveCursor(10, 1);
  screen.print("Speed - 12*Break*");
  breakReport(screen, keys, timer);
  EXPECT_EQ(row(10), "Speed - 12*Break*") << dump();
  EXPECT_EQ(row(11), "Hit any key to return to system") << dump();
  EXPECT_EQ(screen.grid().cursor.row, 12);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(terminal.keysLeft(), 0u);
}

TEST_F(ErrorReportTest, ReportNearTheEndOfTheWindowScrollsAndKeepsTheBottomRow) {
  screen.moveCursor(25, 1);
  screen.print("status");
  screen.moveCursor(23, 1);
  screen.print("last");
  fatalErrorReport(screen, keys, timer, FatalError(message::kPathFileAccess));
  EXPECT_EQ(row(25), "status") << dump();
  EXPECT_EQ(row(24), "") << dump();
  EXPECT_EQ(row(23), "Hit any key to return to system") << dump();
  EXPECT_EQ(row(22), "") << dump();
  EXPECT_EQ(row(21).substr(0, 22), "Path/File access error") << dump();
  EXPECT_EQ(row(20), "last") << dump();
}

// The program raises its fatal errors with raiseFatal; the report names the
// module and the line of that call.
TEST(FatalErrorTest, FatalErrorCarriesTheCallersPlace) {
  const unsigned line = std::source_location::current().line() + 2;
  try {
    raiseFatal(message::kFileNotFound);
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "File not found");
    EXPECT_EQ(e.module(), "error_report_test");
    EXPECT_EQ(e.line(), line);
    return;
  }
  FAIL() << "raiseFatal returned";
}

}  // namespace
}  // namespace garland
