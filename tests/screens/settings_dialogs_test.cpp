// The speed dialog (entry in place in the main frame, the stored speed text)
// and the port dialog (its look, the digits, ESC and ignored keys).
#include "screens/settings_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/screen_grid.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "support/port_at.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::ScriptEnded;
using testing::SystemFixture;

// Colours of the typed speed. The blue on grey below is what a clock refresh leaves in force, and
// clearing the speed field uses it on the first try.
constexpr Attribute kRedOnGrey = makeAttribute(4, 7);
constexpr Attribute kBlueOnGrey = makeAttribute(1, 7);

// The idle main screen as far as the dialogs use it: the speed line of the
// main frame, the clock box (whose refresh leaves 1 on 7 in force), the port
// box and the key-help panel.
void drawIdleScreen(SystemFixture& f) {
  Screen& screen = f.system.screen;
  f.system.furniture.drawTitleBar();
  f.system.furniture.drawFrame(3, 5, 14, 50, 0, 7);
  screen.moveCursor(14, 7);
  screen.setColors(0, 7);
  // The label takes columns 7-28, so the three-place number stands at 29-31, the blank at 32 and
  // the closing piece at 33. The column checks below depend on these positions.
  screen.print("┤ Скорость фрагментов "_cp);
  screen.printField("###", static_cast<double>(f.system.settings.speed));
  screen.printLine(" ├"_cp);
  f.system.clockBox.draw();
  f.system.furniture.showPort();
  f.system.furniture.drawKeyHelp();
  // Must be the last step: it leaves 1 on 7 in force, the colours in which the speed dialog first
  // clears its field.
  f.system.clockBox.refresh();
}

struct SpeedDialogTest : ::testing::Test {
  SpeedDialogTest() {
    f.loadFiles();
    drawIdleScreen(f);
  }
  NextStep run() { return SpeedDialog(f.context()).run(); }
  SystemFixture f;
};

TEST(SpeedDialogEntriesTest, EntriesSetTheSpeedAndStoreAThreeCharacterText) {
  struct Case {
    std::string entry;
    float speed;
    float multiplier;
    std::string file;
  };
  // The multiplier is a third of the speed, rounded down: 5 gives 1, 1000 gives 333 and -5 gives
  // -2. The file holds the port digit and the entry filled with zeros to three places, so "5"
  // becomes 1005 and "-5" becomes 10-5. An empty entry sets speed 0 and stores the port digit
  // alone.
  const std::vector<Case> cases = {
      {"5", 5, 1, "1005\r\n"},   {"45", 45, 15, "1045\r\n"}, {"150", 150, 50, "1150\r\n"},
      {"", 0, 0, "1\r\n"},       {"-5", -5, -2, "10-5\r\n"}, {"1E3", 1000, 333, "11E3\r\n"},
      {"  7", 7, 2, "1007\r\n"},  // leading blanks are not part of the entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entry '" + c.entry + "'");
    SystemFixture g;
    g.loadFiles();
    drawIdleScreen(g);
    g.terminal.type(c.entry + "\r");
    EXPECT_EQ(SpeedDialog(g.context()).run(), NextStep::kMainScreen);
    EXPECT_FLOAT_EQ(g.system.settings.speed, c.speed);
    EXPECT_FLOAT_EQ(g.system.settings.delayMultiplier, c.multiplier);
    // The port shares the file with the speed, so saving a speed must leave it as it was.
    EXPECT_EQ(g.system.settings.port, testing::portAt(888));
    EXPECT_EQ(g.dir.read("speed.qz4"), c.file);
  }
}

TEST_F(SpeedDialogTest, TheEntryIsTypedInRedOverTheClearedSpeedField) {
  f.terminal.type("150\r");
  run();
  EXPECT_EQ(f.text(14, 7, 27), "┤ Скорость фрагментов 150 ├");
  // The three typed characters cover columns 29-31 and carry the entry colour; the fourth cleared
  // column was not typed over.
  for (int c = 29; c <= 31; ++c) EXPECT_EQ(f.cell(14, c).attr, kRedOnGrey) << "column " << c;
  // Column 32 was cleared in the colours the clock box left.
  EXPECT_EQ(f.cell(14, 32), (Cell{' ', kBlueOnGrey}));
  EXPECT_EQ(f.text(14, 33, 1), "├");
  // Typed under a block cursor that stays in force, hidden afterwards.
  EXPECT_EQ(f.system.screen.overtypeFirst(), 0);
  EXPECT_EQ(f.system.screen.overtypeLast(), 7);
  EXPECT_FALSE(f.system.screen.grid().cursor.visible);
}

TEST_F(SpeedDialogTest, AnEntryWithACommaIsRefusedByTheLineInputAndAskedAgain) {
  // The comma makes the line input refuse the whole line. Its message goes to row 16, and the
  // second entry is then typed at the start of row 17, not in the speed field.
  f.terminal.type("1,5\r7\r");
  EXPECT_EQ(run(), NextStep::kMainScreen);
  EXPECT_EQ(f.text(16, 1, 15), "Redo from start");
  EXPECT_EQ(f.text(17, 1, 1), "7");
  EXPECT_FLOAT_EQ(f.system.settings.speed, 7);
  // The accepted second entry is stored as usual, 7 filled up to 007.
  EXPECT_EQ(f.dir.read("speed.qz4"), "1007\r\n");
}

TEST_F(SpeedDialogTest, ALongerEntryIsAskedAgainWithoutAMessageAndNotSaved) {
  f.terminal.type("12345\r");
  EXPECT_THROW(run(), ScriptEnded);  // waiting for the next entry
  // Speed and multiplier already follow the long entry, 12345 / 3 = 4115, while the file still
  // holds the 030 it started with.
  EXPECT_FLOAT_EQ(f.system.settings.speed, 12345);
  EXPECT_FLOAT_EQ(f.system.settings.delayMultiplier, 4115);
  EXPECT_EQ(f.dir.read("speed.qz4"), "1030\r\n");
  // Only columns 29-32 were cleared (in red now); the fifth character stays.
  for (int c = 29; c <= 32; ++c) EXPECT_EQ(f.cell(14, c), (Cell{' ', kRedOnGrey})) << c;
  EXPECT_EQ(f.text(14, 33, 1), "5");
  // No message was printed: the dialog itself asks again here, not the line input.
  EXPECT_EQ(f.rowBytes(16).find("Redo"), std::string::npos);
}

TEST_F(SpeedDialogTest, AfterALongerEntryTheNextOneIsTypedAtTheSameSpot) {
  f.terminal.type("12345\r42\r");
  EXPECT_EQ(run(), NextStep::kMainScreen);
  // Clearing covers four columns, so the 5 of 12345 stays at column 33. The new 42 is followed by
  // two cleared blanks and then that leftover.
  EXPECT_EQ(f.text(14, 29, 5), "42  5");
  EXPECT_EQ(f.cell(14, 29).attr, kRedOnGrey);
  EXPECT_FLOAT_EQ(f.system.settings.speed, 42);
  EXPECT_FLOAT_EQ(f.system.settings.delayMultiplier, 14);
  // The leftover 5 is on the screen alone; the stored text comes from the second entry, 42 filled
  // up to 042.
  EXPECT_EQ(f.dir.read("speed.qz4"), "1042\r\n");
}

struct PortDialogTest : ::testing::Test {
  PortDialogTest() {
    f.loadFiles();
    drawIdleScreen(f);
    idleScreen = f.system.screen.grid();
  }
  // The dialog gives no answer back, so the tests judge it by the settings, the file, the screen
  // and the sounds.
  void run() { PortDialog(f.context()).run(); }

  // Both rows are included, and character and attribute must match the snapshot taken once the
  // idle screen was complete.
  void expectRowsAsIdle(int first, int last) const {
    for (int r = first; r <= last; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(f.cell(r, c), idleScreen.at(r, c)) << r << "," << c;
  }

  SystemFixture f;
  ScreenGrid idleScreen;
};

TEST_F(PortDialogTest, WhileWaitingItShowsTheChoiceInItsColours) {
  // Without a key the dialog waits until the script ends, so it is still on the screen for the
  // checks.
  EXPECT_THROW(run(), ScriptEnded);
  EXPECT_EQ(f.text(18, 7, 1), "┌");
  EXPECT_EQ(f.text(20, 62, 1), "┘");
  EXPECT_EQ(f.cell(21, 64).attr, makeAttribute(8, 0));
  EXPECT_EQ(f.text(18, 9, 26), "┤ Изменение порта выхода ├");
  for (int c = 9; c <= 34; ++c) EXPECT_EQ(f.cell(18, c).attr, makeAttribute(6, 0)) << c;
  EXPECT_EQ(f.text(19, 10, 50), "Нажмите: 1 - LPT1, 2 - LPT2, 3 - LPT3, ESC - отказ");
  struct Span {
    int first, last, foreground;
  };
  // The keys to press are in 15, the rest in 7. The text starts at column 10, which puts the
  // digits at 19, 29 and 39 and ESC at 49-51.
  for (const Span& s :
       {Span{10, 18, 7}, Span{19, 19, 15}, Span{20, 28, 7}, Span{29, 29, 15}, Span{30, 38, 7},
        Span{39, 39, 15}, Span{40, 48, 7}, Span{49, 51, 15}, Span{52, 59, 7}})
    for (int c = s.first; c <= s.last; ++c)
      EXPECT_EQ(f.cell(19, c).attr, makeAttribute(s.foreground, 0)) << "column " << c;
}

TEST(PortDialogDigitsTest, ADigitChoosesThePortAndKeepsTheSpeedText) {
  struct Case {
    char digit;
    int address;
    std::string name;
    std::string file;
  };
  // The file starts as 2030, so the first case chooses the port already set. In each case the
  // first digit changes and the speed text 030 stays.
  for (const Case& c : {Case{'2', 632, "LPT2", "2030\r\n"}, Case{'3', 956, "LPT3", "3030\r\n"},
                        Case{'1', 888, "LPT1", "1030\r\n"}}) {
    SCOPED_TRACE(c.digit);
    SystemFixture g([](testing::ScratchDirectory& d) { d.write("speed.qz4", "2030\r\n"); });
    g.loadFiles();
    drawIdleScreen(g);
    const ScreenGrid before = g.system.screen.grid();
    // Queued before the dialog opens and still accepted: unlike the exit dialog, this one does not
    // discard keys typed ahead.
    g.terminal.type(std::string(1, c.digit));
    PortDialog(g.context()).run();

    EXPECT_EQ(g.system.settings.port, testing::portAt(c.address));
    EXPECT_EQ(g.dir.read("speed.qz4"), c.file);
    EXPECT_EQ(g.text(11, 58, 17), "Порт выхода: " + c.name);
    // The key-help panel covers the dialog again; the main frame is untouched.
    for (int r = 16; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(g.cell(r, col), before.at(r, col)) << r << "," << col;
    for (int col = 1; col <= 55; ++col) ASSERT_EQ(g.cell(14, col), before.at(14, col)) << col;
    // Choosing a port is silent and sends nothing to the old or the new port.
    EXPECT_TRUE(g.sound.events.empty());
    EXPECT_TRUE(g.port.writes.empty());
  }
}

TEST_F(PortDialogTest, EscChangesNothingAndSoundsTheCancelCue) {
  f.terminal.press(KeyCode::character(ch::kEsc));
  run();
  EXPECT_EQ(f.system.settings.port, testing::portAt(888));
  EXPECT_EQ(f.dir.read("speed.qz4"), "1030\r\n");
  // Clock and port box are compared too: the time is not changed in this test, and ESC leaves the
  // port name alone.
  expectRowsAsIdle(1, 25);
  const std::vector<int> heard = f.sound.frequencies();
  // The same 28 events as when the exit dialog is cancelled, with no attention cue before them.
  // The ASSERT keeps the index 26 below within the list.
  ASSERT_EQ(heard.size(), 28u);
  EXPECT_EQ(heard.front(), 28681);
  EXPECT_EQ(heard[26], 120);
}

TEST_F(PortDialogTest, OtherKeysAreIgnoredWhileTheClockGoesOn) {
  f.terminal.type("4a0");
  f.terminal.pressScan(scan::kRight);
  f.terminal.press(KeyCode::extended('2'));  // a scan code equal to the digit's code
  // Set after the idle screen was drawn, so the new time can reach the clock box only through a
  // refresh while the dialog waits.
  f.time.time = {2023, 1, 5, 7, 5, 30, 0};
  EXPECT_THROW(run(), ScriptEnded);

  // All five keys were read and dropped, not left waiting for the main screen.
  EXPECT_EQ(f.terminal.keysLeft(), 0u);
  EXPECT_EQ(f.system.settings.port, testing::portAt(888));
  EXPECT_EQ(f.dir.read("speed.qz4"), "1030\r\n");
  EXPECT_EQ(f.text(18, 9, 26), "┤ Изменение порта выхода ├");  // still shown
  EXPECT_EQ(f.text(11, 58, 17), "Порт выхода: LPT1");
  EXPECT_EQ(f.text(5, 62, 8), "07:05:30");
  EXPECT_TRUE(f.sound.events.empty());
  EXPECT_EQ(f.terminal.beeps, 0);
}

TEST_F(PortDialogTest, AfterIgnoredKeysADigitStillAnswers) {
  f.terminal.type("9x");
  f.terminal.pressScan(scan::kUp);
  // The ignored keys before it must neither close the dialog nor use up the answer; this digit
  // alone decides.
  f.terminal.type("3");
  run();
  EXPECT_EQ(f.system.settings.port, testing::portAt(956));
  EXPECT_EQ(f.dir.read("speed.qz4"), "3030\r\n");
  EXPECT_EQ(f.text(11, 58, 17), "Порт выхода: LPT3");
}

}  // namespace
}  // namespace garland
