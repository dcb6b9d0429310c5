// The clock box: its frame, the date turned into DD.MM.YYYY, the time, what
// a refresh leaves behind, and the key wait of the key loops.
#include "screens/clock_box.h"

#include <gtest/gtest.h>

#include "boundary/screen_grid.h"
#include "console/screen.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::ScriptEnded;
using testing::SystemFixture;

struct ClockBoxTest : ::testing::Test {
  SystemFixture f;
  Screen& screen = f.system.screen;
  ClockBox& box = f.system.clockBox;
};

void expectBlueOnGrey(const SystemFixture& f, int row, int first, int last) {
  for (int c = first; c <= last; ++c)
    EXPECT_EQ(f.cell(row, c).attr, makeAttribute(1, 7)) << row << "," << c;
}

TEST_F(ClockBoxTest, DrawShowsTheFramedDateAndTime) {
  f.time.time = {2023, 1, 5, 7, 4, 9, 0};
  box.draw();

  EXPECT_EQ(f.text(3, 58, 16), "┌──────────────┐");
  EXPECT_EQ(f.text(4, 58, 16), "│  05.01.2023  │");
  EXPECT_EQ(f.text(5, 58, 16), "│   07:04:09   │");
  EXPECT_EQ(f.text(6, 58, 16), "└──────────────┘");
  for (int r = 3; r <= 6; ++r) expectBlueOnGrey(f, r, 58, 73);
  EXPECT_EQ(f.cell(7, 75).attr, makeAttribute(8, 0));  // the shadow
  EXPECT_EQ(f.cell(7, 59).attr, makeAttribute(7, 0));

  EXPECT_EQ(screen.foreground(), 1);
  EXPECT_EQ(screen.background(), 7);
  EXPECT_EQ(testing::cursorRow(screen), 6);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

TEST_F(ClockBoxTest, RefreshRewritesOnlyTheTwoLinesInBlueOnGrey) {
  box.draw();
  screen.setColors(14, 4);
  screen.moveCursor(20, 30);
  f.time.time = {2024, 11, 28, 23, 59, 8, 60};  // the time text rounds to :09
  const ScreenGrid before = screen.grid();

  box.refresh();

  EXPECT_EQ(f.text(4, 61, 10), "28.11.2024");
  EXPECT_EQ(f.text(5, 62, 8), "23:59:09");
  expectBlueOnGrey(f, 4, 61, 70);
  expectBlueOnGrey(f, 5, 62, 69);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool written = (r == 4 && c >= 61 && c <= 70) || (r == 5 && c >= 62 && c <= 69);
      if (!written) {
        ASSERT_EQ(f.cell(r, c), before.at(r, c)) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(screen.foreground(), 1);
  EXPECT_EQ(screen.background(), 7);
  EXPECT_EQ(testing::cursorRow(screen), 6);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

TEST_F(ClockBoxTest, WaitForKeyReturnsAWaitingKeyWithoutWaiting) {
  f.terminal.type("ab");
  EXPECT_EQ(box.waitForKey(), KeyCode::character('a'));
  EXPECT_EQ(f.terminal.waits, 0);
  EXPECT_EQ(f.text(5, 62, 8), "07:04:09");  // refreshed before the poll
  EXPECT_EQ(f.terminal.keysLeft(), 1u);
}

TEST_F(ClockBoxTest, WaitForKeyWaitsUntilAKeyComesAndNeverReturnsEmpty) {
  f.terminal.idleWaitsAllowed = 2;
  f.terminal.pressScanLater(scan::kDown);
  EXPECT_EQ(box.waitForKey(), KeyCode::extended(scan::kDown));
  EXPECT_EQ(f.terminal.waits, 1);

  // With no key at all it never returns an empty key: it waits on.
  f.time.time = {2030, 6, 15, 12, 0, 0, 0};
  EXPECT_THROW(box.waitForKey(), ScriptEnded);
  EXPECT_EQ(f.terminal.waits, 4);
  EXPECT_EQ(f.text(4, 61, 10), "15.06.2030");
  EXPECT_EQ(f.text(5, 62, 8), "12:00:00");
}

TEST_F(ClockBoxTest, AnEmptyWaitLastsUntilTheTimeShownChanges) {
  // 07:04:09.30 shows 07:04:09 until .50, 07:04:09.80 shows 07:04:10 until
  // 10.50: the waits end there, not on a tick of their own.
  f.terminal.idleWaitsAllowed = 1;
  f.time.time = {2023, 1, 5, 7, 4, 9, 30};
  f.terminal.doLater([&] { f.time.time = {2023, 1, 5, 7, 4, 9, 80}; });
  EXPECT_THROW(box.waitForKey(), ScriptEnded);
  EXPECT_EQ(f.terminal.timeouts,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(200),
                                                    std::chrono::milliseconds(700)}));
  EXPECT_EQ(f.text(5, 62, 8), "07:04:10");
}

}  // namespace
}  // namespace garland
