// Tests of the screen grid: scrolling a range of rows, filling, and the
// dumps the other tests print on failure.
#include "boundary/screen_grid.h"
#include "support/screen_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace garland {
namespace {

// A grid whose row r starts with the letter 'a' + r - 1.
ScreenGrid letteredGrid(int rows) {
  ScreenGrid g(rows);
  // Rows and columns count from 1, so row 1 gets 'a' and row 25 gets 'y'; a letter found on
  // another row tells which row it came from.
  for (int r = 1; r <= rows; ++r) g.at(r, 1).ch = static_cast<std::uint8_t>('a' + r - 1);
  return g;
}

TEST(ScreenGridTest, NewGridIsBlankGreyOnBlack) {
  for (const int rows : {25, 43}) {
    const ScreenGrid g(rows);
    EXPECT_EQ(g.rows(), rows);
    EXPECT_EQ(g.at(rows, 80), (Cell{' ', 0x07}));
    EXPECT_EQ(g.rowBytes(rows), std::string(80, ' '));
    EXPECT_EQ(g.cursor, Cursor{});
  }
}

TEST(ScreenGridTest, ScrollUpMovesOnlyTheGivenRows) {
  ScreenGrid g = letteredGrid(25);
  // Attribute 0x21 differs from the 0x07 of a new grid, so a row blanked without the given fill
  // would fail the check.
  const Cell fill{' ', makeAttribute(1, 2)};
  // Row 4's 'd' moves to row 3 and row 24's 'x' to row 23; the 'c' of row 3 is lost.
  g.scrollUp(3, 24, fill);
  EXPECT_EQ(g.at(1, 1).ch, 'a');
  EXPECT_EQ(g.at(2, 1).ch, 'b');
  EXPECT_EQ(g.at(3, 1).ch, 'd') << testing::textDump(g);
  EXPECT_EQ(g.at(23, 1).ch, 'x') << testing::textDump(g);
  EXPECT_EQ(g.at(24, 1), fill);
  EXPECT_EQ(g.at(24, 80), fill);
  EXPECT_EQ(g.at(25, 1).ch, 'y') << "rows below the range stay";
}

TEST(ScreenGridTest, ScrollUpOfOneRowBlanksIt) {
  ScreenGrid g = letteredGrid(25);
  // With top equal to bottom no row is left to move up, so only the fill shows.
  g.scrollUp(5, 5, Cell{'.', 0x1F});
  EXPECT_EQ(g.rowBytes(5), std::string(80, '.'));
  EXPECT_EQ(g.at(4, 1).ch, 'd');
  EXPECT_EQ(g.at(6, 1).ch, 'f');
}

TEST(ScreenGridTest, FillAndEquality) {
  ScreenGrid a(25);
  ScreenGrid b(25);
  EXPECT_EQ(a, b);
  a.fill(Cell{'#', 0x4E});
  EXPECT_NE(a, b);
  EXPECT_EQ(a.at(1, 1), (Cell{'#', 0x4E}));
  EXPECT_EQ(a.at(25, 80), (Cell{'#', 0x4E}));
  b.fill(Cell{'#', 0x4E});
  EXPECT_EQ(a, b);
  // The cells are equal by now, so only the cursor can make the grids differ.
  b.cursor.visible = true;
  EXPECT_NE(a, b) << "the cursor is part of the grid";
  EXPECT_NE(ScreenGrid(25), ScreenGrid(43));
}

TEST(ScreenGridTest, DumpsShowGlyphsAndAttributes) {
  ScreenGrid g(25);
  g.at(1, 1).ch = 0xB0;  // light shade
  g.at(1, 2).ch = 0x80;  // А
  g.at(1, 3).ch = 0xC9;  // double top-left corner
  g.at(1, 4) = Cell{'z', makeAttribute(14, 1, true)};
  const std::string text = testing::textDump(g);
  EXPECT_EQ(text.substr(0, text.find('\n')), "░А╔z" + std::string(76, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  const std::string attrs = testing::attrDump(g);
  // Two hex digits a cell: three untouched 07, then 0x80 for blink, 0x10 for background 1 and 0x0E
  // for foreground 14 give 9E.
  EXPECT_EQ(attrs.substr(0, 8), "0707079E");
  EXPECT_EQ(attrs.find('\n'), 160u);
}

TEST(AttributeTest, PartsOfAnAttribute) {
  // Background 9 keeps only its low three bits, 9 & 7 = 1, as bit 7 of the attribute means blink.
  const Attribute a = makeAttribute(13, 9, true);
  EXPECT_EQ(a, 0x80 | 0x10 | 13);
  EXPECT_EQ(foregroundOf(a), 13);
  EXPECT_EQ(backgroundOf(a), 1);
  EXPECT_TRUE(blinks(a));
  EXPECT_FALSE(blinks(makeAttribute(15, 7)));
}

}  // namespace
}  // namespace garland
