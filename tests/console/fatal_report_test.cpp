// Tests of the fatal error report and the break report: their layout on the
// screen, their colours, the pause, the flushed keys and the one key they
// wait for.
#include <gtest/gtest.h>

#include <regex>
#include <source_location>
#include <string>

#include "console/console.h"
#include "support/fakes.h"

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
    // The copy is taken before the key is typed and the time moves on, so it holds what the
    // terminal had been given by then. A prompt drawn in the grid but not yet presented would be
    // absent from it.
    shownAtPause = terminal_.shown;
    // This key comes after the pause has begun, so a report that flushed only before its pause
    // would leave it behind.
    terminal_.type("p");
    FakeTimer::sleepUntil(deadline);
  }
  std::optional<ScreenGrid> shownAtPause;

 private:
  FakeTerminal& terminal_;
};

// The operator presses a key when the report waits for one.
class FatalReportTest : public ::testing::Test {
 protected:
  // The key is scheduled for the wait, not typed now, because keys already typed are flushed by
  // the report. Without it a report would run out of script and throw ScriptEnded.
  FatalReportTest() { terminal.pressLater(KeyCode::character('k')); }

  std::string row(int r) const {
    std::string bytes = console.grid().rowBytes(r);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased and the row compares equal to "".
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  std::string dump() const { return console.grid().textDump(); }

  // The order of these members matters: each is built from the ones above it, and destruction runs
  // the other way.
  FakeTerminal terminal;
  PauseTimer timer{terminal};
  Console console{terminal, timer};
};

TEST_F(FatalReportTest, ReportLayoutOnTheScreen) {
  console.moveCursor(3, 20);
  console.print("abc");
  console.fatalErrorReport(FatalError(message::kFileNotFound));

  EXPECT_EQ(row(3), std::string(19, ' ') + "abc") << dump();
  // Only the shape of the address is fixed here, since its value changes with the line of the
  // error. The module is this file's name without its extension, so renaming the file means
  // changing the pattern.
  const std::regex first(
      "File not found in module fatal_report_test at address [0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_TRUE(std::regex_match(row(4), first)) << dump();
  EXPECT_EQ(row(5), "") << "one empty row after the message\n" << dump();
  EXPECT_EQ(row(6), "Hit any key to return to system") << dump();
  EXPECT_EQ(row(7), "") << dump();
  EXPECT_EQ(console.grid().cursor.row, 7) << "a line end after the key";
  EXPECT_EQ(console.cursorColumn(), 1);
  ASSERT_TRUE(terminal.shown.has_value());
  EXPECT_EQ(*terminal.shown, console.grid()) << "the final screen is presented";
}

TEST_F(FatalReportTest, ReportIsWrittenInGreyOnBlack) {
  // Colours other than grey on black are set first, so the attributes checked below must come from
  // the report itself. Nine columns cover "Disk full" in row 2 and the start of the prompt in row
  // 4.
  console.setColors(30, 5);
  console.fatalErrorReport(FatalError(message::kDiskFull));
  for (const int r : {2, 4}) {
    for (int c = 1; c <= 9; ++c) {
      EXPECT_EQ(console.grid().at(r, c).attr, makeAttribute(7, 0)) << r << "," << c << "\n"
                                                                   << console.grid().attrDump();
    }
  }
  EXPECT_EQ(row(2).substr(0, 9), "Disk full");
}

TEST_F(FatalReportTest, AddressFollowsTheLineOfTheError) {
  // The two errors carry the same message and differ in the line that creates them, so they must
  // stay on separate lines.
  const FatalError a(message::kOverflow);
  const FatalError b(message::kOverflow);
  terminal.pressLater(KeyCode::character('k'));  // a key for each report
  console.fatalErrorReport(a);
  const std::string first = row(2);
  console.clearScreen();
  console.fatalErrorReport(b);
  EXPECT_NE(first, row(2)) << "two places of error give two addresses";
}

TEST_F(FatalReportTest, PausesAfterShowingThePromptThenFlushesTypedKeys) {
  terminal.type("ahead");
  console.fatalErrorReport(FatalError(message::kInputPastEnd));

  ASSERT_EQ(timer.sleeps.size(), 1u);
  EXPECT_GE(timer.sleeps[0], 100ms);
  EXPECT_LE(timer.sleeps[0], 1s);
  ASSERT_TRUE(timer.shownAtPause.has_value());
  EXPECT_NE(timer.shownAtPause->textDump().find("Hit any key to return to system"),
            std::string::npos)
      << "the prompt is on the screen during the pause";
  // The keys typed ahead and during the pause are gone; the key that ended
  // the report came after them.
  EXPECT_EQ(terminal.keysLeft(), 0u);
  // One wait shows that the report really blocked for a key and was not ended by one of the
  // earlier keys.
  EXPECT_EQ(terminal.waits, 1);
}

TEST_F(FatalReportTest, RunOutOfScriptedKeysPropagates) {
  // The key scheduled by the fixture belongs to another terminal, so this one has none to give.
  FakeTerminal silent;
  FakeTimer plainTimer;
  Console quiet(silent, plainTimer);
  EXPECT_THROW(quiet.fatalErrorReport(FatalError(message::kFileNotFound)), ScriptEnded);
}

// Unlike the fatal report, this one has no message and no empty row: the prompt stands directly
// below the text.
TEST_F(FatalReportTest, BreakReportFollowsTheTypedText) {
  console.moveCursor(10, 1);
  console.print("Speed - 12*Break*");
  console.breakReport();
  EXPECT_EQ(row(10), "Speed - 12*Break*") << dump();
  EXPECT_EQ(row(11), "Hit any key to return to system") << dump();
  EXPECT_EQ(console.grid().cursor.row, 12);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(terminal.keysLeft(), 0u);
}

// Row 25 stays out of the scrolling. Counted from row 23, the message would fall in row 24, the
// prompt in 26 and the cursor in 27; three scrolls bring the cursor back to 24, the message to 21,
// the prompt to 23 and "last" from 23 to 20.
TEST_F(FatalReportTest, ReportNearTheEndOfTheWindowScrollsAndKeepsTheBottomRow) {
  console.moveCursor(25, 1);
  console.print("status");
  console.moveCursor(23, 1);
  console.print("last");
  console.fatalErrorReport(FatalError(message::kPathFileAccess));
  EXPECT_EQ(row(25), "status") << dump();
  EXPECT_EQ(row(24), "") << dump();
  EXPECT_EQ(row(23), "Hit any key to return to system") << dump();
  EXPECT_EQ(row(22), "") << dump();
  EXPECT_EQ(row(21).substr(0, 22), "Path/File access error") << dump();
  EXPECT_EQ(row(20), "last") << dump();
}

TEST(FatalErrorTest, FatalErrorCarriesTheCallersPlace) {
  testing::FakeTerminal terminal;
  testing::FakeTimer timer;
  Console console(terminal, timer);
  // The offset of 2 is the distance to the fatalError call below; a line added or removed between
  // them must change it.
  const unsigned line = std::source_location::current().line() + 2;
  try {
    console.fatalError(message::kFileNotFound);
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "File not found");
    EXPECT_EQ(e.module(), "fatal_report_test");
    EXPECT_EQ(e.line(), line);
    return;
  }
  FAIL() << "fatalError returned";
}

}  // namespace
}  // namespace garland
