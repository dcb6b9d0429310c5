// The exit confirmation: its look, ESC and ENTER, ignored keys, keys typed
// ahead, and the shut-down sequence.
#include "screens/exit_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/screen_grid.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::ScriptEnded;
using testing::SystemFixture;

// Sounds are checked by position: the two attention frequencies come first, then, after ESC, the
// 28 events of the cancel cue, which start at kCancelFirst and end on 0.
const std::vector<int> kAttention = {1342, 1897};
constexpr int kCancelFirst = 28681;
constexpr std::size_t kCancelEvents = 28;

// The idle main screen as far as the dialog touches it.
struct ExitDialogTest : ::testing::Test {
  ExitDialogTest() {
    f.loadFiles();
    f.system.furniture.drawTitleBar();
    f.system.clockBox.draw();
    f.system.furniture.showPort();
    f.system.furniture.drawKeyHelp();
    idleScreen = f.system.screen.grid();
  }

  // Builds a new dialog on the fixture's context and blocks until it answers. If the scripted
  // input runs out first, ScriptEnded comes out instead of an answer.
  ExitDialog::Answer run() { return ExitDialog(f.context()).run(); }

  // Compares character and attribute with the snapshot the constructor took. A failing ASSERT
  // leaves this helper at the first wrong cell, but the calling test goes on.
  void expectIdleScreenBack() const {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(f.cell(r, c), idleScreen.at(r, c)) << r << "," << c;
  }

  SystemFixture f;
  ScreenGrid idleScreen;
};

TEST_F(ExitDialogTest, WhileWaitingItShowsTheQuestionAndTheAttentionCue) {
  // No key is scripted, so the dialog is left by the exception and still stands on the screen for
  // the checks below.
  EXPECT_THROW(run(), ScriptEnded);

  EXPECT_EQ(f.text(16, 18, 1), "┌");
  EXPECT_EQ(f.text(19, 63, 1), "┘");
  // The shadow reaches one row below and two columns to the right of the box, so the corner at
  // 19,63 puts its last cell at 20,65.
  EXPECT_EQ(f.cell(20, 65).attr, makeAttribute(8, 0));
  EXPECT_EQ(f.text(17, 33, 17), "Закончить работу?");
  EXPECT_EQ(f.text(18, 27, 28), "<ENTER> - да     <ESC> - нет");
  struct Span {
    int row, first, last, foreground;
  };
  // Key names are in 15, everything around them in 14. The key line starts at column 27, so "<" is
  // 27, ENTER is 28-32 and ESC is 45-47.
  for (const Span& s : {Span{17, 33, 49, 14}, Span{18, 27, 27, 14}, Span{18, 28, 32, 15},
                        Span{18, 33, 44, 14}, Span{18, 45, 47, 15}, Span{18, 48, 54, 14}})
    for (int c = s.first; c <= s.last; ++c)
      EXPECT_EQ(f.cell(s.row, c).attr, makeAttribute(s.foreground, 4)) << s.row << "," << c;

  EXPECT_EQ(f.sound.frequencies(), kAttention);
  EXPECT_TRUE(f.port.writes.empty());
}

TEST_F(ExitDialogTest, EscRemovesTheDialogAndSoundsTheCancelCue) {
  // pressLater delivers the key once the dialog is already waiting. A key queued before the
  // opening would be thrown away and never answer.
  f.terminal.pressLater(KeyCode::character(ch::kEsc));
  EXPECT_EQ(run(), ExitDialog::Answer::kStay);

  expectIdleScreenBack();
  const std::vector<int> heard = f.sound.frequencies();
  // Has to be an ASSERT: the lines below index into the list and would read past its end if it
  // were shorter than 2 + 28 = 30 events.
  ASSERT_EQ(heard.size(), kAttention.size() + kCancelEvents);
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 2), kAttention);
  EXPECT_EQ(heard[2], kCancelFirst);
  EXPECT_EQ(heard.back(), 0);
  EXPECT_TRUE(f.port.writes.empty());  // the lamps keep their pattern
}

TEST_F(ExitDialogTest, EnterSwitchesTheLampsOffAndClearsTheScreen) {
  f.terminal.pressLater(KeyCode::character(ch::kEnter));
  EXPECT_EQ(run(), ExitDialog::Answer::kExit);

  // Exactly one write is expected, the value 0 to address 888, which is LPT1.
  EXPECT_EQ(f.port.writes, (std::vector<std::pair<int, std::uint8_t>>{{888, 0}}));
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(f.cell(r, c), (Cell{' ', makeAttribute(7, 0)})) << r << "," << c;
  // The clear also resets the state for later output: colours 7 on 0 and the cursor at the top
  // left.
  EXPECT_EQ(f.system.screen.foreground(), 7);
  EXPECT_EQ(f.system.screen.background(), 0);
  EXPECT_EQ(testing::cursorRow(f.system.screen), 1);
  EXPECT_EQ(testing::cursorColumn(f.system.screen), 1);
  EXPECT_EQ(f.sound.frequencies(), kAttention);
}

TEST(ExitDialogKeysTest, OtherKeysAreDroppedSilentlyUntilEnterOrEsc) {
  struct Case {
    std::string name;
    std::vector<KeyCode> keys;  // the last one answers
    ExitDialog::Answer answer;
  };
  // In each list the keys before the last must be swallowed. Were 'y' taken as a yes, for
  // instance, the keys after it would stay unread and laterLeft() would show it.
  const std::vector<Case> cases = {
      {"letters and digits",
       {KeyCode::character('y'), KeyCode::character('N'), KeyCode::character('0'),
        KeyCode::character(ch::kEnter)},
       ExitDialog::Answer::kExit},
      {"arrows and function keys",
       {KeyCode::extended(scan::kRight), KeyCode::extended(scan::kF1),
        KeyCode::character(ch::kEsc)},
       ExitDialog::Answer::kStay},
      {"space, tab and Ctrl+C",
       {KeyCode::character(ch::kSpace), KeyCode::character(ch::kTab),
        KeyCode::character(ch::kCtrlC), KeyCode::character(ch::kEsc)},
       ExitDialog::Answer::kStay},
      // Extended keys whose scan code equals the code of ENTER or ESC.
      {"extended 13 and 27",
       {KeyCode::extended(ch::kEnter), KeyCode::extended(ch::kEsc), KeyCode::character(ch::kEsc)},
       ExitDialog::Answer::kStay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFixture g;
    g.loadFiles();
    for (const KeyCode k : c.keys) g.terminal.pressLater(k);
    EXPECT_EQ(ExitDialog(g.context()).run(), c.answer);
    EXPECT_EQ(g.terminal.laterLeft(), 0u);
    EXPECT_EQ(g.terminal.beeps, 0);
    // Staying adds the 28 cancel events to the two of the attention cue, 30 in all; leaving adds
    // none.
    const std::size_t cueEvents = c.answer == ExitDialog::Answer::kStay ? kCancelEvents : 0;
    EXPECT_EQ(g.sound.frequencies().size(), kAttention.size() + cueEvents);
    EXPECT_EQ(g.port.writes.size(), c.answer == ExitDialog::Answer::kExit ? 1u : 0u);
  }
}

TEST_F(ExitDialogTest, KeysTypedAheadAreDiscarded) {
  // An ENTER typed before the dialog opened does not end the program.
  f.terminal.press(KeyCode::character(ch::kEnter));
  f.terminal.type("x");
  // Arrives after the queue was emptied, so it is the key that answers. Had the earlier ENTER
  // counted, the answer would be kExit and the port would have received a 0.
  f.terminal.pressLater(KeyCode::character(ch::kEsc));
  EXPECT_EQ(run(), ExitDialog::Answer::kStay);
  EXPECT_TRUE(f.port.writes.empty());
  EXPECT_EQ(f.terminal.keysLeft(), 0u);
  expectIdleScreenBack();
}

TEST(ShutDownTest, WritesZeroToTheChosenPortOnly) {
  struct Case {
    std::string settings;
    std::vector<std::pair<int, std::uint8_t>> writes;
  };
  // The first character of the settings text selects the port: 3 gives 956 and 2 gives 632. 9
  // selects none, so nothing may be written at all.
  for (const Case& c :
       {Case{"3999\r\n", {{956, 0}}}, Case{"2030\r\n", {{632, 0}}}, Case{"9030\r\n", {}}}) {
    SCOPED_TRACE(c.settings);
    // The settings file has to be in the scratch directory before loadFiles() reads it.
    SystemFixture f([&](testing::ScratchDirectory& d) { d.write("speed.qz4", c.settings); });
    f.loadFiles();
    // Other colours and a drawn title bar make the clear visible: without it, row 1 and cell 25,80
    // would not be blank in 7 on 0.
    f.system.screen.setColors(14, 4);
    f.system.furniture.drawTitleBar();
    shutDown(f.context());
    EXPECT_EQ(f.port.writes, c.writes);
    EXPECT_EQ(f.rowBytes(1), std::string(80, ' '));
    EXPECT_EQ(f.cell(25, 80), (Cell{' ', makeAttribute(7, 0)}));
  }
}

}  // namespace
}  // namespace garland
