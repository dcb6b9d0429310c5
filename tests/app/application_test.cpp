// The whole program on the in-memory screen: start-up, the main screen, the
// idle loop's keys, the exit, the error report, and the flat stack.
#include "app/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp866.h"
#include "core/key_code.h"
#include "files/fragment_table.h"
#include "support/app_harness.h"
#include "support/case_names.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

using testing::AppHarness;

constexpr std::uint8_t kOn = 0xDB;   // █
constexpr std::uint8_t kOff = 0xFE;  // ■

// Keys for a show to read: each lamp fragment polls four times, and keys
// other than SPACE are dropped; then SPACE stops the show.
std::string stopAfterLampFragments(int n) {
  return std::string(static_cast<std::size_t>(4 * n), 'x') + " ";
}

std::string textAt(const AppHarness& h, int row, int column, int length) {
  return cp866ToUtf8(h.screen().rowBytes(row).substr(static_cast<std::size_t>(column - 1),
                                                     static_cast<std::size_t>(length)));
}

Attribute attrAt(const AppHarness& h, int row, int column) {
  return h.cell(row, column).attr;
}

TEST(StartUp, MainScreenAppearsAndTheShowPlaysAtOnce) {
  AppHarness h;
  h.type(stopAfterLampFragments(3));
  EXPECT_EQ(h.run(), std::nullopt);  // waiting in the idle loop

  EXPECT_EQ(h.keyboard.calls, 1);
  // Entries 1-3 of the base show: 1000, 0100, 0010.
  EXPECT_EQ(h.portBytes(), (std::vector<std::uint8_t>{1, 2, 4}));
  for (const auto& w : h.port.writes) EXPECT_EQ(w.first, 888);

  // The title bar.
  EXPECT_EQ(textAt(h, 1, 1, 25), " Светоплясоввертушка     ");
  EXPECT_EQ(attrAt(h, 1, 1), makeAttribute(11, 0));
  EXPECT_EQ(h.cell(1, 26).ch, 17);
  EXPECT_EQ(textAt(h, 1, 27, 10), " Ver. 6.11");
  EXPECT_EQ(attrAt(h, 1, 30), makeAttribute(2, 0));
  EXPECT_EQ(h.cell(1, 38).ch, 16);
  EXPECT_EQ(attrAt(h, 1, 39), makeAttribute(11, 0));
  // The background pattern.
  EXPECT_EQ(h.cell(2, 1).ch, 176);
  EXPECT_EQ(attrAt(h, 2, 1), makeAttribute(0, 3));

  // The main frame with its two labels on the edges.
  EXPECT_EQ(textAt(h, 3, 5, 22), "┌─┤ Основная  работа ├");
  EXPECT_EQ(textAt(h, 14, 5, 29), "└─┤ Скорость фрагментов  30 ├");
  EXPECT_EQ(attrAt(h, 14, 29), makeAttribute(0, 7));
  EXPECT_EQ(textAt(h, 14, 50, 1), "┘");
  EXPECT_EQ(attrAt(h, 4, 51), makeAttribute(8, 0));      // shadow
  EXPECT_EQ(textAt(h, 10, 10, 16), "Фрагмент  -    4");  // SPACE read at entry 4
  EXPECT_EQ(attrAt(h, 10, 25), makeAttribute(1, 7));
  EXPECT_EQ(textAt(h, 11, 10, 16), "Всего фр. -   27");
  EXPECT_EQ(attrAt(h, 11, 25), makeAttribute(1, 7));

  // The strip shows "0010": lamp 3 lit in every group of four.
  for (int copy = 0; copy < 4; ++copy)
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(h.cell(8, 9 + k + 4 * copy).ch, k == 3 ? kOn : kOff);
      EXPECT_EQ(attrAt(h, 8, 9 + k + 4 * copy), makeAttribute(k == 3 ? 4 : 8, 7));
    }

  // The clock box and the port box.
  EXPECT_EQ(textAt(h, 4, 61, 10), "05.01.2023");
  EXPECT_EQ(textAt(h, 5, 62, 8), "07:04:09");
  EXPECT_EQ(attrAt(h, 5, 62), makeAttribute(1, 7));
  EXPECT_EQ(textAt(h, 11, 58, 17), "Порт выхода: LPT1");
  EXPECT_EQ(attrAt(h, 11, 71), makeAttribute(14, 2));

  // The key-help panel.
  EXPECT_EQ(textAt(h, 18, 13, 18), "Назначение клавиш:");
  EXPECT_EQ(textAt(h, 20, 7, 29), "<SPACE> - остановка программы");
  EXPECT_EQ(attrAt(h, 20, 8), makeAttribute(13, 1));
  EXPECT_EQ(textAt(h, 21, 41, 24), "P  -  смена порта выхода");
}

TEST(StartUp, SettingsGivePortAndSpeed) {
  AppHarness h([](testing::ScratchDirectory& d) { d.write("speed.qz4", "2150\r\n"); });
  h.type(stopAfterLampFragments(1));
  h.run();
  EXPECT_EQ(textAt(h, 14, 29, 3), "150");
  EXPECT_EQ(textAt(h, 11, 58, 17), "Порт выхода: LPT2");
  ASSERT_EQ(h.port.writes.size(), 1u);
  EXPECT_EQ(h.port.writes[0].first, 632);
}

struct BadFile {
  const char* name;  // of the case
  const char* file;
  const char* content;  // nullptr: the file is missing
  const char* message;
  friend void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }
};

class StartUpFailure : public ::testing::TestWithParam<BadFile> {};

TEST_P(StartUpFailure, EndsWithTheErrorReportBeforeTheMainScreen) {
  const BadFile& bad = GetParam();
  AppHarness h([&](testing::ScratchDirectory& d) {
    if (bad.content != nullptr)
      d.write(bad.file, bad.content);
    else
      std::filesystem::remove(d.path() / bad.file);
  });
  h.typeLater("xy");  // x is typed during the pause and discarded; y is read
  EXPECT_EQ(h.run(), 1);
  // Row 1 stays empty (the line end before the message), the message on row
  // 2, an empty row 3, the prompt on row 4; no main screen was drawn.
  EXPECT_EQ(h.row(1), std::string(80, ' '));
  EXPECT_EQ(h.row(2).rfind(std::string(bad.message) + " in module ", 0), 0u) << h.row(2);
  EXPECT_NE(h.row(2).find(" at address "), std::string::npos);
  EXPECT_EQ(h.row(3), std::string(80, ' '));
  EXPECT_EQ(h.row(4).rfind("Hit any key to return to system", 0), 0u);
  EXPECT_TRUE(h.port.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Application, StartUpFailure,
    ::testing::Values(BadFile{"ShowFileMissing", "data_1.qz4", nullptr, "File not found"},
                      BadFile{"ShowFileEmpty", "data_1.qz4", "", "Input past end of file"},
                      BadFile{"SpeedFileMissing", "speed.qz4", nullptr, "File not found"},
                      BadFile{"SpeedFileBlank", "speed.qz4", "   ", "Input past end of file"},
                      BadFile{"TimesFileMissing", "times.qz4", nullptr, "File not found"},
                      BadFile{"TimesFileShort", "times.qz4", "1,2,a,3,4,b\r\n",
                              "Input past end of file"}),
    testing::ByCaseName());

TEST(IdleLoop, SpaceSwitchesTheLampsOffAndStartsANewShow) {
  AppHarness h;
  h.type(stopAfterLampFragments(2));  // the first show writes 1, 2
  h.typeLater(" ");                   // idle: lamps off, a new show
  h.typeLater(" ");                   // read at the first poll of the new show
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.portBytes(), (std::vector<std::uint8_t>{1, 2, 0}));
  // The new show stopped before its first lamp fragment: the strip was
  // drawn anew, all off, and the fragment number is 1.
  for (int c = 10; c <= 25; ++c) EXPECT_EQ(h.cell(8, c).ch, kOff);
  EXPECT_EQ(textAt(h, 10, 22, 4), "   1");
}

TEST(IdleLoop, ZeroPlaysAgainWithoutARedrawAndItsSpaceStartsAnotherShow) {
  AppHarness h;
  h.type(stopAfterLampFragments(1));
  bool markKept = false;
  h.doLater([&] {
    // A mark on the idle screen; a redraw would paint the pattern over it.
    Screen& screen = h.app.system().screen;
    screen.moveCursor(2, 1);
    screen.print("Z");
    h.dir.write("data_1.qz4", "1111\r\n");
  });
  h.typeLater("0");
  h.doLater([&] { markKept = h.cell(2, 1).ch == 'Z'; });
  h.typeLater(" ");  // stops the "0" show; the same SPACE then starts another
  h.typeLater(" ");  // stops that one
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_TRUE(markKept);
  // "0" reloaded the file: its show ("1111", "") wrote 15 and stopped at the
  // next poll; the SPACE switched the lamps off and the next show, drawn
  // anew, wrote 15 again.
  EXPECT_EQ(h.portBytes(), (std::vector<std::uint8_t>{1, 15, 0, 15}));
  EXPECT_EQ(h.cell(2, 1).ch, 176);
  EXPECT_EQ(textAt(h, 11, 10, 16), "Всего фр. -    0");
}

TEST(IdleLoop, KeysWithoutARoleChangeNothing) {
  AppHarness h;
  h.type(stopAfterLampFragments(1));
  h.typeLater("tTx1");
  h.pressLater(KeyCode::extended(scan::kUp));
  h.pressLater(KeyCode::extended(scan::kF1));
  h.pressLater(KeyCode::extended(scan::kIns));
  ScreenGrid before;
  h.doLater([&] { before = h.screen(); });
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.portBytes(), std::vector<std::uint8_t>{1});
  // Nothing but the clock box may change after the stop.
  EXPECT_EQ(testing::textDump(before), testing::textDump(h.screen()));
}

TEST(Exit, EscThenEscReturnsToTheIdleLoop) {
  AppHarness h;
  h.type(stopAfterLampFragments(1));
  h.pressLater(KeyCode::character(ch::kEsc));
  h.pressLater(KeyCode::character(ch::kEsc));
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.portBytes(), std::vector<std::uint8_t>{1});
  // The panel is back over the dialog.
  EXPECT_EQ(textAt(h, 18, 13, 18), "Назначение клавиш:");
  EXPECT_EQ(h.row(17).find("Закончить"), std::string::npos);
  // Attention (1342, 1897), then the falling cancel cue ending at 120 Hz.
  const auto f = h.sound.frequencies();
  ASSERT_GE(f.size(), 4u);
  EXPECT_EQ(f[0], 1342);
  EXPECT_EQ(f[1], 1897);
  EXPECT_EQ(f.back(), 0);  // the silence after the last short tone
}

TEST(Exit, EscThenEnterEndsTheProgramWithTheLampsOff) {
  AppHarness h;
  h.type(stopAfterLampFragments(1));
  h.pressLater(KeyCode::character(ch::kEsc));
  h.pressLater(KeyCode::character(ch::kEnter));
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.portBytes(), (std::vector<std::uint8_t>{1, 0}));
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(h.cell(r, c), Cell{}) << r << "," << c;
}

TEST(ControlFlow, TenThousandSpacesLeaveTheStackWhereItWas) {
  AppHarness h;
  h.type(stopAfterLampFragments(1));
  for (int i = 0; i < 10000; ++i) h.typeLater(" ");
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.terminal.laterLeft(), 0u);
  // Every key read happened at the same few depths: a recursion through the
  // main screen would have used several hundred bytes per SPACE.
  EXPECT_GE(h.terminal.keyReadDepth.notes(), 10000u);
  EXPECT_LT(h.terminal.keyReadDepth.spread(), 16u * 1024u);
}

}  // namespace
}  // namespace garland
