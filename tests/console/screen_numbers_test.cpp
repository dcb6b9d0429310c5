/*
 * Checks how numbers reach the screen, both in free form and through a "#" field, by reading the
 * cells back from the grid. Tests place the cursor, print, and then compare cells and cursor
 * position. A row filled with dots beforehand shows which cells stayed untouched. At the row end
 * the two ways differ: a free-form number moves to the next row as one text, while a field breaks
 * wherever column 80 falls.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "support/fakes.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

class ScreenNumbersTest : public ::testing::Test {
 protected:
  // The characters of `row` from `column` on, `count` of them.
  std::string cells(int row, int column, int count) const {
    // Columns count from 1 and string positions from 0.
    return screen.grid().rowBytes(row).substr(static_cast<std::size_t>(column - 1),
                                              static_cast<std::size_t>(count));
  }
  // Fills row 1 with dots so that untouched cells show.
  void dotRowOne() {
    screen.moveCursor(1, 1);
    screen.print(std::string(80, '.'));
  }

  testing::FakeTerminal terminal;
  testing::FakeTimer timer;
  Screen screen{terminal, timer};
};

TEST_F(ScreenNumbersTest, PrintNumberWritesSignDigitsAndOneSpace) {
  screen.printNumber(5.0f);
  screen.printNumber(-5.0f);
  screen.printNumber(0.5f);
  screen.printNumber(12345678.0f);
  // The texts are 3, 3, 4 and 14 cells wide, 24 together, so the cursor stands in column 25.
  EXPECT_EQ(cells(1, 1, 24), " 5 -5  .5  1.234568E+07 ");
  EXPECT_EQ(testing::cursorColumn(screen), 25);
}

TEST_F(ScreenNumbersTest, PrintNumberKeepsThePrecisionOfItsArgument) {
  // Widened to double, 0.1f shows the digits that float hides; a large double gets a "D" exponent.
  screen.printNumber(static_cast<double>(0.1f));
  screen.printNumber(0.1f);
  screen.printNumber(1e16);
  EXPECT_EQ(cells(1, 1, 30), " .1000000014901161  .1  1D+16 ");
}

TEST_F(ScreenNumbersTest, PrintNumberMovesToTheNextRowWhenItDoesNotFit) {
  dotRowOne();
  // Three characters at column 78 fit exactly and leave the wrap pending.
  screen.moveCursor(1, 78);
  screen.printNumber(5.0f);
  EXPECT_EQ(cells(1, 76, 5), ".. 5 ");
  EXPECT_EQ(testing::cursorRow(screen), 2);
  EXPECT_EQ(testing::cursorColumn(screen), 81);

  // At column 79 they go to the start of the next row as one text.
  dotRowOne();
  screen.moveCursor(1, 79);
  screen.printNumber(5.0f);
  EXPECT_EQ(cells(1, 78, 3), "...");
  EXPECT_EQ(cells(2, 1, 4), " 5  ");
  EXPECT_EQ(screen.grid().cursor.row, 2);
  EXPECT_EQ(testing::cursorColumn(screen), 4);
}

TEST_F(ScreenNumbersTest, PrintNumberLineEndsTheLine) {
  screen.printNumberLine(-0.25f);
  screen.printNumberLine(2.5);
  EXPECT_EQ(cells(1, 1, 6), "-.25  ");
  EXPECT_EQ(cells(2, 1, 6), " 2.5  ");
  EXPECT_EQ(screen.grid().cursor.row, 3);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

TEST_F(ScreenNumbersTest, PrintFieldWritesTheFieldWithoutTrailingSpace) {
  screen.printField("####", 27);
  screen.printField("###", -5);
  screen.printField("###", 1234);
  // The first two fields are padded to 4 and 3 cells. 1234 needs more than 3, so it is written
  // whole behind "%".
  EXPECT_EQ(cells(1, 1, 13), "  27 -5%1234 ");
  EXPECT_EQ(testing::cursorColumn(screen), 13);
}

TEST_F(ScreenNumbersTest, PrintFieldDoesNotUseTheFitRule) {
  dotRowOne();
  screen.moveCursor(1, 79);
  screen.printField("###", 7);
  // The two padding blanks take columns 79 and 80, and the digit falls on row 2.
  EXPECT_EQ(cells(1, 78, 3), ".  ");
  EXPECT_EQ(cells(2, 1, 2), "7 ");
  EXPECT_EQ(testing::cursorColumn(screen), 2);

  // A "%" form breaks over the row end character by character too.
  dotRowOne();
  screen.moveCursor(1, 78);
  screen.printField("###", 1234);
  EXPECT_EQ(cells(1, 77, 4), ".%12");
  EXPECT_EQ(cells(2, 1, 3), "34 ");
}

TEST_F(ScreenNumbersTest, PrintFieldLineEndsTheLine) {
  screen.printFieldLine("####", 12.5);
  screen.printFieldLine("###", 12345678);
  // 12.5 gives 13, so a tie here does not go to the even digit.
  EXPECT_EQ(cells(1, 1, 5), "  13 ");
  EXPECT_EQ(cells(2, 1, 9), "% 12E+06 ");
  EXPECT_EQ(screen.grid().cursor.row, 3);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

TEST_F(ScreenNumbersTest, NumbersUseTheCurrentColours) {
  screen.setColors(14, 1);
  screen.printField("###", 7);
  screen.printNumber(5.0f);
  // The field and the number take three cells each; column 7 keeps the default colours.
  for (int column = 1; column <= 6; ++column) {
    EXPECT_EQ(screen.grid().at(1, column).attr, makeAttribute(14, 1)) << "column " << column;
  }
  EXPECT_EQ(screen.grid().at(1, 7).attr, makeAttribute(7, 0));
}

}  // namespace
}  // namespace garland
