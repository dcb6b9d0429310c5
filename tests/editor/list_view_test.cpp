// The editor screen: entering and leaving, the list box and its rows, and
// the scrolling keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/screen.h"
#include "core/cp866.h"
#include "editor_fixture.h"
#include "support/case_names.h"

namespace garland {
namespace {

using testing::charKey;
using testing::EditorFixture;
using testing::scanKey;

constexpr std::uint8_t kOn = 0xDB;   // █
constexpr std::uint8_t kOff = 0xFE;  // ■

// A show of `count` fragments "1000".
std::string lampShow(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "1000";
  return text;
}

TEST(EditorScreenTest, EntryShowsTheFirst19FragmentsOnTheOddRows) {
  EditorFixture f;
  EXPECT_FALSE(f.run());

  EXPECT_EQ(f.system.screen.grid().rows(), 43);
  EXPECT_EQ(f.editor.topNumber, 0);
  EXPECT_EQ(f.listed(), EditorFixture::numbers(0, 18));
  EXPECT_EQ(f.rowBytes(3).substr(4, 4), "   0");
  EXPECT_EQ(f.cell(3, 8).attr, makeAttribute(15, 1));
  // Box border and the blank even rows between the fragments, in 3 on 9.
  EXPECT_EQ(f.rowBytes(2).substr(3, 14), "┌────────────┐"_cp.str());
  EXPECT_EQ(f.rowBytes(40).substr(3, 14), "└────────────┘"_cp.str());
  EXPECT_EQ(f.rowBytes(4).substr(3, 14), "│            │"_cp.str());
  EXPECT_EQ(f.cell(4, 8).attr, makeAttribute(3, 1));
  // Fragment 1 "1000" and fragment 18 "1110".
  EXPECT_EQ(f.cell(5, 11).ch, kOn);
  EXPECT_EQ(f.cell(5, 12).ch, kOff);
  EXPECT_EQ(f.rowBytes(39).substr(10, 4), "\xDB\xDB\xDB\xFE");
  // The furniture around it.
  EXPECT_NE(f.row(1).find("Редактор фрагментов гирлянды"), std::string::npos);
  EXPECT_NE(f.row(7).find("Количество фрагментов -   27"), std::string::npos);
  EXPECT_NE(f.row(15).find("Управляющие клавиши"), std::string::npos);
  // Nothing goes to the lamps while the editor is open.
  EXPECT_TRUE(f.port.writes.empty());
}

TEST(EditorScreenTest, RowsShowLampMarksDelayValuesAndBlanks) {
  EditorFixture f("1010209012003456a1b0");
  EXPECT_FALSE(f.run());
  // "1010": marks in columns 11 to 14, lit in 4 on 3, dark in 8 on 3.
  EXPECT_EQ(f.rowBytes(3).substr(10, 4), "\xDB\xFE\xDB\xFE");
  EXPECT_EQ(f.cell(3, 11).attr, makeAttribute(4, 3));
  EXPECT_EQ(f.cell(3, 12).attr, makeAttribute(8, 3));
  // "2090": the value 90 in free form from column 12, in 0 on 3.
  EXPECT_EQ(f.rowBytes(5).substr(11, 4), " 90 ");
  for (int c = 12; c <= 15; ++c) EXPECT_EQ(f.cell(5, c).attr, makeAttribute(0, 3)) << c;
  EXPECT_EQ(f.cell(5, 11).ch, ' ');
  // "1200": a lit mark, then 200 from column 13; its trailing blank covers
  // the box's right border, and the rest of the fragment is not examined.
  EXPECT_EQ(f.cell(7, 11).ch, kOn);
  EXPECT_EQ(f.rowBytes(7).substr(12, 5), " 200 ");
  // "3456": digits 3 to 9 leave the box's blank.
  EXPECT_EQ(f.rowBytes(9).substr(10, 4), "    ");
  EXPECT_EQ(f.cell(9, 11).attr, makeAttribute(3, 1));
  // "a1b0": characters that are not digits count as 0.
  EXPECT_EQ(f.rowBytes(11).substr(10, 4), "\xFE\xDB\xFE\xFE");
  EXPECT_EQ(f.listed(), EditorFixture::numbers(0, 4));
}

TEST(EditorScreenTest, QLeavesForTheMainScreenOn25RowsAfterABriefPause) {
  for (const char q : {'Q', 'q'}) {
    EditorFixture f;
    f.key(charKey(q));
    EXPECT_EQ(f.run(), NextStep::kMainScreen) << q;
    EXPECT_EQ(f.system.screen.grid().rows(), 25);
    ASSERT_FALSE(f.timer.sleeps.empty());
    EXPECT_GT(f.timer.sleeps.back(), std::chrono::milliseconds(0));
    EXPECT_LT(f.timer.sleeps.back(), std::chrono::milliseconds(100));
    EXPECT_EQ(f.file(), testing::baseShowFile());
  }
}

TEST(EditorScreenTest, OnTheSizeNoticeEscAndQLeaveAndEveryOtherKeyIsDropped) {
  for (const KeyCode leave : {charKey('\x1b'), charKey('q'), charKey('Q')}) {
    EditorFixture f;
    f.terminal.displayRows = 25;  // E pressed in a 25-row window
    std::string notice;
    // An edit, a scroll and Ctrl+C typed while the notice shows do nothing.
    f.together({charKey('r'), scanKey(scan::kDown), charKey('\x03')});
    f.terminal.doLater([&] { notice = f.terminal.noticeKeys; });
    f.key(leave);
    EXPECT_EQ(f.run(), NextStep::kMainScreen) << leave.text();
    EXPECT_EQ(notice, "Esc or Q: back to the main screen");
    EXPECT_EQ(f.terminal.noticeKeys, "") << "the main screen's notice names no keys";
    EXPECT_EQ(f.system.screen.grid().rows(), 25);
    EXPECT_EQ(f.editor.topNumber, 0);
    EXPECT_EQ(f.file(), testing::baseShowFile());
    EXPECT_TRUE(f.tones().empty()) << "no dialog was opened";
  }
}

TEST(EditorScreenTest, OnceTheWindowIsLargeEnoughTheListTakesItsKeysAgain) {
  EditorFixture f;
  f.terminal.displayRows = 25;
  f.key(scan::kPgDn);  // dropped on the notice
  f.terminal.doLater([&] { f.terminal.displayRows = 43; });
  f.key(scan::kDown);
  f.key(charKey('\x1b'));  // ESC on the list itself has no role
  f.key(charKey('q'));
  EXPECT_EQ(f.run(), NextStep::kMainScreen);
  EXPECT_EQ(f.editor.topNumber, 1);
}

struct ScrollCase {
  const char* name;
  int fragments;
  std::vector<std::uint8_t> keys;
  float top;
  int firstListed;  // -1: the list is empty
  int lastListed;
  friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }
};

class ScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTest, KeysMoveTheFirstRowAndTheListFollows) {
  const ScrollCase& c = GetParam();
  EditorFixture f(lampShow(c.fragments));
  for (const std::uint8_t k : c.keys) f.key(k);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.editor.topNumber, c.top);
  const std::vector<std::string> expected =
      c.firstListed < 0 ? std::vector<std::string>(FragmentEditor::kListRows)
                        : EditorFixture::numbers(c.firstListed, c.lastListed);
  EXPECT_EQ(f.listed(), expected);
}

using namespace scan;
INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollTest,
    ::testing::Values(
        ScrollCase{"PgDn", 28, {kPgDn}, 18, 18, 27},
        // 36 is at least last (27): the last 17 fragments.
        ScrollCase{"PgDnTwice", 28, {kPgDn, kPgDn}, 11, 11, 27},
        ScrollCase{"End", 28, {kEnd}, 11, 11, 27},
        ScrollCase{"DownToLast", 28, std::vector<std::uint8_t>(30, kDown), 27, 27, 27},
        ScrollCase{"EndThenDown", 28, {kEnd, kDown, kDown}, 13, 13, 27},
        ScrollCase{"PgUpFrom5", 28, {kDown, kDown, kDown, kDown, kDown, kPgUp}, 0, 0, 18},
        ScrollCase{"PgUpFromLast", 28, {kEnd, kPgUp}, 0, 0, 18},
        ScrollCase{"UpAtZero", 28, {kUp}, 0, 0, 18}, ScrollCase{"Up", 28, {kPgDn, kUp}, 17, 17, 27},
        ScrollCase{"Home", 28, {kPgDn, kDown, kHome}, 0, 0, 18},
        // Fewer than 17 fragments: End and the PgDn limit hold fragment 0.
        ScrollCase{"EndFewFragments", 10, {kEnd}, 0, 0, 9},
        ScrollCase{"PgDnFewFragments", 10, {kPgDn}, 0, 0, 9},
        ScrollCase{"EndThenUpFewFragments", 10, {kEnd, kUp, kUp}, 0, 0, 9},
        ScrollCase{"DownFewFragments", 10, {kDown, kDown}, 2, 2, 9},
        // An empty show: Down moves on past last (-1) and the list stays empty.
        ScrollCase{"DownEmptyShow", 0, {kDown, kDown}, 2, -1, 0},
        ScrollCase{"EmptyShowEnd", 0, {kEnd}, 0, -1, 0}),
    testing::ByCaseName());

TEST(EditorScreenTest, RemainderGroupOf110CharactersIsNeverListed) {
  // 27 groups and two characters: last is 26.5.
  EditorFixture f(lampShow(27) + "11");
  for (int k = 0; k < 30; ++k) f.key(scan::kDown);
  EXPECT_FALSE(f.run());
  // Down never meets 26.5 and runs on past the end with an empty list.
  EXPECT_EQ(f.editor.topNumber, 30);
  EXPECT_EQ(f.listed(), std::vector<std::string>(FragmentEditor::kListRows));
}

TEST(EditorScreenTest, RemainderGroupAtTheEndOfAFullList) {
  EditorFixture f(lampShow(27) + "11");
  f.key(scan::kPgDn);
  f.key(scan::kUp);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.editor.topNumber, 17);
  // Fragments 17 to 26; entry 27 ("11") would show two lit marks.
  EXPECT_EQ(f.listed(), EditorFixture::numbers(17, 26));
  EXPECT_EQ(f.rowBytes(23).substr(10, 4), "    ");
}

TEST(EditorScreenTest, ScrollingKeysDiscardKeysTypedDuringTheRedraw) {
  // The Q arrives with the key and is flushed by the redraw.
  for (const std::uint8_t k :
       {scan::kUp, scan::kDown, scan::kPgUp, scan::kPgDn, scan::kEnd, scan::kHome}) {
    EditorFixture f;
    f.together({scanKey(k), charKey('Q')});
    EXPECT_FALSE(f.run()) << int{k};
    EXPECT_EQ(f.system.screen.grid().rows(), 43);
  }
}

TEST(EditorScreenTest, KeysWithoutARoleAreDroppedWithoutARedraw) {
  // Capital letters whose codes equal the scan codes, ESC, and extended
  // keys without a role: the Q typed with them is not flushed and leaves.
  for (const KeyCode k :
       {charKey('G'), charKey('H'), charKey('I'), charKey('O'), charKey('P'), charKey('S'),
        charKey('\x1b'), scanKey(scan::kLeft), scanKey(scan::kF1)}) {
    EditorFixture f;
    f.key(scan::kPgDn);
    f.together({k, charKey('q')});
    EXPECT_EQ(f.run(), NextStep::kMainScreen) << k.text();
    EXPECT_EQ(f.editor.topNumber, 18);
  }
}

TEST(EditorScreenTest, AThousandOperationsInARowDoNotGrowTheStack) {
  EditorFixture f;
  for (int k = 0; k < 250; ++k) {
    f.key(scan::kDown);
    f.key(scan::kHome);
    f.key(scan::kPgDn);
    f.key(scan::kEnd);
  }
  for (int k = 0; k < 5; ++k) f.key(scan::kHome);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.editor.topNumber, 0);
  // Each redraw that called the next would add at least a frame per key.
  EXPECT_GE(f.terminal.keyReadDepth.notes(), 1000u);
  EXPECT_LT(f.terminal.keyReadDepth.spread(), 16u * 1024u);
}

}  // namespace
}  // namespace garland
