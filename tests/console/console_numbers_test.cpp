/*
 * Prints numbers through a console set on a fake terminal and a fake timer, then reads the
 * characters, colours and cursor back from the console's grid, so no key and no presentation is
 * needed. A free-form number goes out as one text, with its sign, digits and closing space, and
 * moves to the next row when that text does not fit. A field follows its pattern instead, has no
 * closing space and breaks over the row end.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/fakes.h"

namespace garland {
namespace {

class ConsoleNumbersTest : public ::testing::Test {
 protected:
  // The characters of `row` from `column` on, `count` of them.
  std::string cells(int row, int column, int count) const {
    return console.grid().rowBytes(row).substr(static_cast<std::size_t>(column - 1),
                                               static_cast<std::size_t>(count));
  }
  // Fills row 1 with dots so that untouched cells show.
  void dotRowOne() {
    console.moveCursor(1, 1);
    // Eighty characters from column 1 fit exactly and leave the wrap pending, so a test moves the
    // cursor before it prints.
    console.print(std::string(80, '.'));
  }

  testing::FakeTerminal terminal;
  testing::FakeTimer timer;
  Console console{terminal, timer};
};

TEST_F(ConsoleNumbersTest, PrintNumberWritesSignDigitsAndOneSpace) {
  console.printNumber(5.0f);
  console.printNumber(-5.0f);
  console.printNumber(0.5f);
  console.printNumber(12345678.0f);
  // The four texts take 3, 3, 4 and 14 columns, 24 in all, which puts the cursor at 25.
  EXPECT_EQ(cells(1, 1, 24), " 5 -5  .5  1.234568E+07 ");
  EXPECT_EQ(console.cursorColumn(), 25);
}

TEST_F(ConsoleNumbersTest, PrintNumberKeepsThePrecisionOfItsArgument) {
  // Widening to double exposes the digits of the float nearest to 0.1, which the float version
  // rounds away.
  console.printNumber(static_cast<double>(0.1f));
  console.printNumber(0.1f);
  console.printNumber(1e16);
  EXPECT_EQ(cells(1, 1, 30), " .1000000014901161  .1  1D+16 ");
}

TEST_F(ConsoleNumbersTest, PrintNumberMovesToTheNextRowWhenItDoesNotFit) {
  dotRowOne();
  // Three characters at column 78 fit exactly and leave the wrap pending.
  console.moveCursor(1, 78);
  console.printNumber(5.0f);
  EXPECT_EQ(cells(1, 76, 5), ".. 5 ");
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 81);

  // At column 79 they go to the start of the next row as one text.
  dotRowOne();
  console.moveCursor(1, 79);
  console.printNumber(5.0f);
  EXPECT_EQ(cells(1, 78, 3), "...");
  EXPECT_EQ(cells(2, 1, 4), " 5  ");
  EXPECT_EQ(console.grid().cursor.row, 2);
  EXPECT_EQ(console.cursorColumn(), 4);
}

TEST_F(ConsoleNumbersTest, PrintNumberLineEndsTheLine) {
  console.printNumberLine(-0.25f);
  console.printNumberLine(2.5);
  EXPECT_EQ(cells(1, 1, 6), "-.25  ");
  EXPECT_EQ(cells(2, 1, 6), " 2.5  ");
  EXPECT_EQ(console.grid().cursor.row, 3);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleNumbersTest, PrintFieldWritesTheFieldWithoutTrailingSpace) {
  console.printField("####", 27);
  console.printField("###", -5);
  console.printField("###", 1234);
  EXPECT_EQ(cells(1, 1, 13), "  27 -5%1234 ");
  EXPECT_EQ(console.cursorColumn(), 13);
}

TEST_F(ConsoleNumbersTest, PrintFieldDoesNotUseTheFitRule) {
  dotRowOne();
  console.moveCursor(1, 79);
  console.printField("###", 7);
  EXPECT_EQ(cells(1, 78, 3), ".  ");
  EXPECT_EQ(cells(2, 1, 2), "7 ");
  EXPECT_EQ(console.cursorColumn(), 2);

  // A "%" form breaks over the row end character by character too.
  dotRowOne();
  console.moveCursor(1, 78);
  // The text is %1234, five characters: three fill columns 78 to 80, and 34 goes on in row 2, over
  // the 7 left there.
  console.printField("###", 1234);
  EXPECT_EQ(cells(1, 77, 4), ".%12");
  EXPECT_EQ(cells(2, 1, 3), "34 ");
}

TEST_F(ConsoleNumbersTest, PrintFieldLineEndsTheLine) {
  console.printFieldLine("####", 12.5);
  console.printFieldLine("###", 12345678);
  EXPECT_EQ(cells(1, 1, 5), "  13 ");
  EXPECT_EQ(cells(2, 1, 9), "% 12E+06 ");
  EXPECT_EQ(console.grid().cursor.row, 3);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleNumbersTest, NumbersUseTheCurrentColours) {
  console.setColors(14, 1);
  // Three columns for the field and three for the number make the six checked; column 7 keeps the
  // default colours.
  console.printField("###", 7);
  console.printNumber(5.0f);
  for (int column = 1; column <= 6; ++column) {
    EXPECT_EQ(console.grid().at(1, column).attr, makeAttribute(14, 1)) << "column " << column;
  }
  EXPECT_EQ(console.grid().at(1, 7).attr, makeAttribute(7, 0));
}

}  // namespace
}  // namespace garland
