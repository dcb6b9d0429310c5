// Tests of the console's screen rules: text mode, cursor, colours, the
// character output (pending wrap, fit rule, line ends, scrolling), argument
// checks, key polling and the throttled presentation.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/cp866.h"
#include "support/fakes.h"

namespace garland {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::FakeTimer;

class ConsoleTest : public ::testing::Test {
 protected:
  // The bytes of a row without its trailing spaces.
  std::string row(int r) const {
    std::string bytes = console.grid().rowBytes(r);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole string goes and
    // the row reads as empty.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  std::string dump() const { return console.grid().textDump(); }
  // Writes "<r>" at column 1 of every row, without any scrolling.
  void labelRows() {
    for (int r = 1; r <= console.grid().rows(); ++r) {
      // The cursor is placed anew for each label, so even the bottom row is written without a line
      // end and no row moves.
      console.moveCursor(r, 1);
      console.print(std::to_string(r));
    }
  }

  // The console is built on the terminal and the timer, so they are declared before it and outlive
  // it.
  FakeTerminal terminal;
  FakeTimer timer;
  Console console{terminal, timer};
};

// --- pending wrap ----------------------------------------------------------------

TEST_F(ConsoleTest, EightyCharactersLeaveTheWrapPendingOnTheSameRow) {
  console.moveCursor(3, 1);
  console.print(std::string(80, 'x'));
  EXPECT_EQ(console.grid().cursor.row, 3);
  EXPECT_EQ(console.cursorColumn(), 81);
  EXPECT_EQ(console.cursorRow(), 4) << "the row a line end would reach";
  EXPECT_EQ(row(4), "") << dump();

  // The pending wrap is carried out by the next character, before it is written: y lands in column
  // 1 of row 4 and the cursor goes on to column 2.
  console.putChar('y');
  EXPECT_EQ(row(3), std::string(80, 'x')) << dump();
  EXPECT_EQ(row(4), "y") << dump();
  EXPECT_EQ(console.grid().cursor.row, 4);
  EXPECT_EQ(console.cursorColumn(), 2);
}

TEST_F(ConsoleTest, MoveCursorCancelsThePendingWrapWithoutScrolling) {
  labelRows();
  // Row 24 is the last row of the text window, so the wrap would scroll if it were carried out.
  // Row 1 still holding its label shows that it was dropped instead.
  console.moveCursor(24, 1);
  console.print(std::string(80, 'x'));
  console.moveCursor(10, 5);
  EXPECT_EQ(console.cursorColumn(), 5);
  EXPECT_EQ(console.cursorRow(), 10);
  console.print("z");
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(10), "10  z") << dump();
  EXPECT_EQ(row(24), std::string(80, 'x')) << dump();
}

TEST_F(ConsoleTest, MoveToColumnCancelsThePendingWrapOnTheSameRow) {
  console.moveCursor(5, 1);
  console.print(std::string(80, 'x'));
  console.moveToColumn(3);
  console.print("ab");
  EXPECT_EQ(row(5), "xxab" + std::string(76, 'x')) << dump();
  EXPECT_EQ(row(6), "") << dump();
}

TEST_F(ConsoleTest, EightyCharactersOnTheBottomRowScrollNothing) {
  labelRows();
  // Row 25 lies below the text window of rows 1 to 24. Filling it scrolls nothing, and a line end
  // from it would go to row 24, which is what cursorRow reports.
  console.moveCursor(25, 1);
  console.print(std::string(80, 'b'));
  EXPECT_EQ(console.grid().cursor.row, 25);
  EXPECT_EQ(console.cursorColumn(), 81);
  EXPECT_EQ(console.cursorRow(), 24);
  console.moveCursor(1, 1);
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(24), "24") << dump();
  EXPECT_EQ(row(25), std::string(80, 'b')) << dump();
}

TEST_F(ConsoleTest, CursorRowInThePendingStateStaysInTheTextWindow) {
  struct Case {
    int row;
    int expected;
  };
  // The reported row is the smaller of row + 1 and 24: row 1 gives 2 and row 23 gives 24, while
  // rows 24 and 25 both give 24.
  for (const Case c : {Case{1, 2}, Case{23, 24}, Case{24, 24}, Case{25, 24}}) {
    console.moveCursor(c.row, 80);
    console.print("x");
    EXPECT_EQ(console.cursorRow(), c.expected) << "pending on row " << c.row;
    EXPECT_EQ(console.grid().cursor.row, c.row) << "cursorRow must not move the cursor";
  }
}

// --- line ends and scrolling ------------------------------------------------------

struct ScrollCase {
  int rows;      // text mode
  int startRow;  // row of the printLine
  // Becomes part of the test's name, where only letters, digits and underscores may stand: 25 rows
  // from row 24 give rows25_from24.
  std::string name() const {
    return "rows" + std::to_string(rows) + "_from" + std::to_string(startRow);
  }
  friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name(); }
};

// ConsoleTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ConsoleScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ConsoleScrollTest, PrintLineScrollsTheTextWindowAndKeepsTheBottomRow) {
  const auto [rows, startRow] = GetParam();
  // The mode comes first because a change to 43 rows clears the screen, and the labels have to
  // cover the new rows.
  console.setTextMode(rows);
  labelRows();
  console.moveCursor(startRow, 10);
  console.printLine("end");

  const int window = rows - 1;
  // With 25 rows the window is 24, so rows 1 to 22 must now hold the labels 2 to 23. Row 23 is
  // checked apart, as it may carry the printed word.
  for (int r = 1; r < window - 1; ++r) {
    EXPECT_EQ(row(r), std::to_string(r + 1)) << "row " << r << "\n" << dump();
  }
  // The old last window row moved up by one; the new last window row is blank.
  const std::string oldLast = std::to_string(window) + (startRow == window ? "       end" : "");
  EXPECT_EQ(row(window - 1), oldLast) << dump();
  EXPECT_EQ(row(window), "") << dump();
  const std::string bottom = std::to_string(rows) + (startRow == rows ? "       end" : "");
  EXPECT_EQ(row(rows), bottom) << dump();
  EXPECT_EQ(console.grid().cursor.row, window);
  EXPECT_EQ(console.cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleScrollTest,
                         ::testing::Values(ScrollCase{25, 24}, ScrollCase{25, 25},
                                           ScrollCase{43, 42}, ScrollCase{43, 43}),
                         [](const ::testing::TestParamInfo<ScrollCase>& param) {
                           return param.param.name();
                         });

TEST_F(ConsoleTest, LineEndAboveTheLastWindowRowDoesNotScroll) {
  labelRows();
  console.moveCursor(23, 5);
  console.lineEnd();
  EXPECT_EQ(console.grid().cursor.row, 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(24), "24") << dump();
}

TEST_F(ConsoleTest, ScrolledInRowTakesTheCurrentColours) {
  console.moveCursor(24, 1);
  console.setColors(14, 4);
  console.lineEnd();
  for (int c = 1; c <= 80; ++c) {
    ASSERT_EQ(console.grid().at(24, c), (Cell{' ', makeAttribute(14, 4)})) << "column " << c;
  }
  EXPECT_EQ(console.grid().at(23, 1).attr, makeAttribute(7, 0)) << "moved rows keep theirs";
}

TEST_F(ConsoleTest, LongTextContinuesAndScrollsAtTheEndOfTheWindow) {
  console.moveCursor(24, 1);
  // A text from column 1 is not moved, so 80 letters fill row 24; the b then carries out the
  // pending wrap, which scrolls that row up to 23.
  console.print(std::string(80, 'a') + "bc");
  EXPECT_EQ(row(23), std::string(80, 'a')) << dump();
  EXPECT_EQ(row(24), "bc") << dump();
  EXPECT_EQ(console.cursorColumn(), 3);
}

TEST_F(ConsoleTest, LineFeedAndCarriageReturnPerformLineEnds) {
  // Each of the two codes on its own goes to the next row as well as to column 1, so e does not
  // overwrite cd.
  console.print("ab\ncd\re");
  EXPECT_EQ(row(1), "ab");
  EXPECT_EQ(row(2), "cd");
  EXPECT_EQ(row(3), "e");
}

TEST_F(ConsoleTest, OtherControlCodesAreStoredAsGlyphs) {
  // The list keeps the leading NUL as a character; a plain string literal would end at it.
  const std::string codes = {'\0', '\a', '\t', '\x0B', '\x0C', '\x1B', '\x1F', '\x7F'};
  console.print(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(console.charAt(1, static_cast<double>(i + 1)), static_cast<unsigned char>(codes[i]))
        << "column " << i + 1;
  }
  EXPECT_EQ(console.cursorColumn(), static_cast<int>(codes.size()) + 1);
}

// --- fit rule ------------------------------------------------------------------------

TEST_F(ConsoleTest, FitRuleMovesATextThatDoesNotFit) {
  struct Case {
    int column;
    int length;
    int startRow;  // where the text begins
    int startColumn;
    int endColumn;  // cursor column afterwards
  };
  // The room is 81 minus the column: 6 from column 75, 21 from column 60, 79 from column 2. A text
  // longer than that starts on the next row, except from column 1, where 85 letters put 80 on row
  // 5 and 5 on row 6.
  const Case cases[] = {
      {75, 10, 6, 1, 11},                     // room 6: moved to the next row
      {71, 10, 5, 71, 81},                    // room 10: fits, wrap pending
      {75, 6, 5, 75, 81},                     // exactly the room
      {60, 30, 6, 1, 31},  {1, 85, 5, 1, 6},  // from column 1 a long text is never moved
      {2, 80, 6, 1, 81},
  };
  for (const Case& c : cases) {
    // Letters left by an earlier case would hide a wrong position, so each case starts on a blank
    // screen.
    console.clearScreen();
    console.moveCursor(5, c.column);
    console.print(std::string(static_cast<std::size_t>(c.length), 'q'));
    const std::string where = "column " + std::to_string(c.column) + ", length " +
                              std::to_string(c.length) + "\n" + dump();
    EXPECT_EQ(console.charAt(c.startRow, c.startColumn), 'q') << where;
    if (c.startColumn > 1) {
      EXPECT_EQ(console.charAt(c.startRow, c.startColumn - 1), ' ') << where;
    }
    if (c.startRow == 6) {
      EXPECT_EQ(row(5), "") << where;
    }
    EXPECT_EQ(console.cursorColumn(), c.endColumn) << where;
  }
}

TEST_F(ConsoleTest, PrintInThePendingStateStartsOnTheNextRow) {
  console.moveCursor(5, 80);
  console.print("x");
  console.print("ab");
  EXPECT_EQ(row(6), "ab") << dump();
  EXPECT_EQ(console.charAt(5, 80), 'x');
}

TEST_F(ConsoleTest, EmptyTextsWriteNothing) {
  console.moveCursor(5, 80);
  console.print("x");
  console.print("");
  EXPECT_EQ(console.grid().cursor.row, 5);
  EXPECT_EQ(console.cursorColumn(), 81) << "an empty print keeps the wrap pending";

  console.moveCursor(7, 40);
  console.printLine("");
  EXPECT_EQ(console.grid().cursor.row, 8);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(row(7), "");
}

// --- reading back --------------------------------------------------------------------

TEST_F(ConsoleTest, CharAtReadsTheCharacterOfACell) {
  console.moveCursor(5, 10);
  console.print("░"_cp);
  EXPECT_EQ(console.charAt(5, 10), 176);
  EXPECT_EQ(console.charAt(5, 11), ' ');
  EXPECT_EQ(console.charAt(5.4, 9.6), 176) << "rounded to (5, 10)";
  // Only row 5 holds the glyph, so rounding halves up would find it from 4.5, and rounding them
  // down would find it from 5.5.
  EXPECT_EQ(console.charAt(4.5, 10), ' ') << "ties to even: row 4";
  EXPECT_EQ(console.charAt(5.5, 10), ' ') << "ties to even: row 6";
}

// --- text mode, clearing, colours, cursor shape ----------------------------------------

TEST_F(ConsoleTest, SameTextModeChangesNothing) {
  console.setColors(2, 1);
  console.moveCursor(10, 20);
  console.print("keep");
  // A first line of 0 differs from the 7 that a new console starts with, so a reset by the call
  // below would show.
  console.setCursorShape(0, 7);
  const ScreenGrid before = console.grid();
  console.setTextMode(25);
  EXPECT_EQ(console.grid(), before) << dump();
  EXPECT_EQ(console.overtypeFirst(), 0);
  EXPECT_EQ(console.foreground(), 2);
  EXPECT_EQ(console.background(), 1);
}

TEST_F(ConsoleTest, SwitchingTextModeResetsScreenCursorAndShapesButKeepsColours) {
  console.setColors(14, 1);
  console.moveCursor(10, 20);
  console.print("gone");
  console.setCursorShape(1, 3);
  console.showInputCursor(false);
  console.setTextMode(43);

  const ScreenGrid& g = console.grid();
  ASSERT_EQ(g.rows(), 43);
  for (int r = 1; r <= 43; ++r) {
    // The blanks carry the default attribute, not 14 on 1; the current colours show only in what
    // is printed afterwards.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(g.at(r, c), Cell{}) << r << "," << c;
  }
  EXPECT_EQ(g.cursor, Cursor{});
  EXPECT_FALSE(g.cursor.visible);
  EXPECT_EQ(console.overtypeFirst(), 7);
  EXPECT_EQ(console.overtypeLast(), 7);
  EXPECT_EQ(console.insertFirst(), 4);
  EXPECT_EQ(console.insertLast(), 7);

  console.print("A");
  EXPECT_EQ(g.at(1, 1), (Cell{'A', makeAttribute(14, 1)})) << "colours stay in force";

  console.moveCursor(43, 80);  // the new bottom row is reachable
  console.setTextMode(25);
  EXPECT_EQ(console.grid().rows(), 25);
  EXPECT_EQ(console.grid().at(1, 1), Cell{});
}

TEST_F(ConsoleTest, ClearScreenFillsEveryRowWithTheCurrentColours) {
  labelRows();
  console.setColors(15, 2);
  // Unlike a switch of text mode, clearing uses the current colours, and unlike scrolling it
  // reaches the bottom row.
  console.clearScreen();
  const Cell blank{' ', makeAttribute(15, 2)};
  EXPECT_EQ(console.grid().at(25, 1), blank) << "the bottom row is cleared too\n" << dump();
  EXPECT_EQ(console.grid().at(25, 80), blank);
  EXPECT_EQ(console.grid().at(1, 1), blank);
  EXPECT_EQ(console.grid().cursor.row, 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ConsoleTest, ColoursAreStoredInTheAttributeOfWrittenCells) {
  struct Case {
    double fg, bg;
    Attribute attr;
  };
  // 20 on 1 gives 20 - 16 = 4 over 1, which is 0x14, with the blink bit 0x80 added. For 31 on 15
  // the foreground is 15 and the background 15 modulo 8 = 7, so 0x7F becomes 0xFF.
  const Case cases[] = {
      {3, 9, makeAttribute(3, 1)},  // a background of 8-15 counts modulo 8
      {3, 1, makeAttribute(3, 1)},
      {15, 7, 0x7F},
      {20, 1, 0x80 | 0x14},  // 16-31: the colour minus 16, blinking
      {31, 15, 0xFF},
      {2.5, 0.5, makeAttribute(2, 0)},  // ties to even
  };
  int column = 1;
  for (const Case& c : cases) {
    console.setColors(c.fg, c.bg);
    console.print("#");
    EXPECT_EQ(console.grid().at(1, column).attr, c.attr) << c.fg << " on " << c.bg;
    ++column;
  }
  EXPECT_TRUE(blinks(console.grid().at(1, 4).attr));
  EXPECT_EQ(foregroundOf(console.grid().at(1, 4).attr), 4);
  EXPECT_EQ(backgroundOf(console.grid().at(1, 4).attr), 1);
  EXPECT_EQ(console.foreground(), 2);
  EXPECT_EQ(console.background(), 0);
}

TEST_F(ConsoleTest, SetColorsLeavesWrittenCellsAlone) {
  console.print("a");
  console.setColors(4, 2);
  EXPECT_EQ(console.grid().at(1, 1).attr, makeAttribute(7, 0));
}

TEST_F(ConsoleTest, CursorShapesAndTheInputCursor) {
  console.setCursorShape(2, 5);
  EXPECT_EQ(console.overtypeFirst(), 2);
  EXPECT_EQ(console.overtypeLast(), 5);
  EXPECT_EQ(console.insertFirst(), 4) << "insert keeps its first line";
  EXPECT_EQ(console.insertLast(), 5);
  EXPECT_FALSE(console.grid().cursor.visible);

  console.moveCursor(3, 4);
  console.showInputCursor(false);
  Cursor expected{3, 4, true, 2, 5};
  EXPECT_EQ(console.grid().cursor, expected);
  console.showInputCursor(true);
  expected.firstLine = 4;
  EXPECT_EQ(console.grid().cursor, expected);
  console.hideInputCursor();
  EXPECT_FALSE(console.grid().cursor.visible);
  console.showInputCursor(false);
  console.hideCursor();
  EXPECT_FALSE(console.grid().cursor.visible);
}

// --- arguments out of range -------------------------------------------------------------

struct BadCall {
  const char* name;
  std::function<void(Console&)> call;
  std::string_view message;
};

TEST_F(ConsoleTest, ArgumentsOutOfRangeAreFatalAndChangeNothing) {
  const std::string_view illegal = message::kIllegalFunctionCall;
  const std::string_view overflow = message::kOverflow;
  // Arguments are rounded to whole numbers first, halves to even, and then checked against their
  // range: 25.5 becomes row 26 and is illegal. Values such as 40000, 1e6 or NaN already fail in
  // the conversion, with an overflow. Both arguments of a call are converted before a range is
  // checked, so row 0 with column 1e6 is an overflow and not an illegal call.
  const BadCall calls[] = {
      {"mode 24", [](Console& c) { c.setTextMode(24); }, illegal},
      {"mode 42.5", [](Console& c) { c.setTextMode(42.5); }, illegal},
      {"mode 25.5", [](Console& c) { c.setTextMode(25.5); }, illegal},
      {"mode 40000", [](Console& c) { c.setTextMode(40000); }, overflow},
      {"row 0", [](Console& c) { c.moveCursor(0, 1); }, illegal},
      {"row 26", [](Console& c) { c.moveCursor(26, 1); }, illegal},
      {"row 25.5", [](Console& c) { c.moveCursor(25.5, 1); }, illegal},
      {"column 0", [](Console& c) { c.moveCursor(1, 0); }, illegal},
      {"column 81", [](Console& c) { c.moveCursor(1, 81); }, illegal},
      {"row 1e6", [](Console& c) { c.moveCursor(1e6, 1); }, overflow},
      {"overflow first", [](Console& c) { c.moveCursor(0, 1e6); }, overflow},
      {"NaN", [](Console& c) { c.moveCursor(std::nan(""), 1); }, overflow},
      {"to column 81", [](Console& c) { c.moveToColumn(81); }, illegal},
      {"to column 0.4", [](Console& c) { c.moveToColumn(0.4); }, illegal},
      {"to column -40000", [](Console& c) { c.moveToColumn(-40000); }, overflow},
      {"charAt row 26", [](Console& c) { c.charAt(26, 1); }, illegal},
      {"charAt column 81", [](Console& c) { c.charAt(1, 81); }, illegal},
      {"foreground 32", [](Console& c) { c.setColors(32, 0); }, illegal},
      {"foreground 31.5", [](Console& c) { c.setColors(31.5, 0); }, illegal},
      {"foreground -1", [](Console& c) { c.setColors(-1, 0); }, illegal},
      {"background 16", [](Console& c) { c.setColors(0, 16); }, illegal},
      {"background -1", [](Console& c) { c.setColors(0, -1); }, illegal},
      {"colour 1e5", [](Console& c) { c.setColors(1e5, 0); }, overflow},
      {"colour overflow first", [](Console& c) { c.setColors(99, 1e6); }, overflow},
      {"shape 32", [](Console& c) { c.setCursorShape(32, 0); }, illegal},
      {"shape last 32", [](Console& c) { c.setCursorShape(0, 32); }, illegal},
      {"shape -1", [](Console& c) { c.setCursorShape(-1, 7); }, illegal},
      {"shape 40000", [](Console& c) { c.setCursorShape(0, 40000); }, overflow},
  };
  // Colours and a position that differ from the start values make a reset show as well as a
  // partial change.
  console.setColors(5, 2);
  console.moveCursor(4, 6);
  const ScreenGrid before = console.grid();
  for (const BadCall& bad : calls) {
    // The error is caught by hand because its message and module are checked too, not just its
    // type.
    try {
      bad.call(console);
      ADD_FAILURE() << bad.name << ": no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.what(), std::string(bad.message)) << bad.name;
      EXPECT_EQ(e.module(), "console") << bad.name;
    }
    EXPECT_EQ(console.grid(), before) << bad.name;
    EXPECT_EQ(console.foreground(), 5) << bad.name;
    EXPECT_EQ(console.background(), 2) << bad.name;
    EXPECT_EQ(console.overtypeFirst(), 7) << bad.name;
    EXPECT_EQ(console.overtypeLast(), 7) << bad.name;
  }
}

TEST_F(ConsoleTest, RangesFollowTheTextMode) {
  // Row 43 is out of range with 25 rows and valid after the switch, as the limit is the current
  // number of rows.
  EXPECT_THROW(console.moveCursor(43, 1), FatalError);
  console.setTextMode(43.4);
  ASSERT_EQ(console.grid().rows(), 43);
  console.moveCursor(43, 80);
  EXPECT_EQ(console.charAt(43, 80), ' ');
  EXPECT_THROW(console.moveCursor(44, 1), FatalError);
}

TEST_F(ConsoleTest, ArgumentsAtTheLimitsAreAccepted) {
  console.moveCursor(25, 80);
  console.moveCursor(24.5, 1.5);  // ties to even: (24, 2)
  EXPECT_EQ(console.grid().cursor.row, 24);
  EXPECT_EQ(console.cursorColumn(), 2);
  // 30.5 goes to the even 30 and is accepted; 31.5 would go to 32, one past the limit.
  console.setColors(30.5, 15);
  EXPECT_EQ(console.foreground(), 30);
  // The two lines are checked apart from each other: a first line of 31 with a last line of 0 is
  // no error.
  console.setCursorShape(31, 0);
  EXPECT_EQ(console.overtypeFirst(), 31);
}

// --- keyboard ------------------------------------------------------------------------------

TEST_F(ConsoleTest, PollKeyReturnsKeysInOrderAndNeverWaits) {
  terminal.type("a");
  terminal.press(KeyCode::character(ch::kCtrlC));
  terminal.pressScan(scan::kHome);
  EXPECT_EQ(console.pollKey(), KeyCode::character('a'));
  EXPECT_EQ(console.pollKey(), KeyCode::character(3));
  // An extended key reads as two characters, NUL and the scan code 0x47 for Home. The length 2 is
  // given because the NUL would otherwise end the string.
  EXPECT_EQ(console.pollKey().text(), std::string("\0\x47", 2));
  EXPECT_TRUE(console.pollKey().empty());
  EXPECT_TRUE(console.pollKey().empty());
  EXPECT_EQ(terminal.waits, 0);
}

TEST_F(ConsoleTest, BeepGoesToTheTerminal) {
  console.beep();
  EXPECT_EQ(terminal.beeps, 1);
}

// --- presentation --------------------------------------------------------------------------

TEST_F(ConsoleTest, PresentSendsTheGridOnlyWhenItChanged) {
  // The first call sends the grid though nothing was drawn, because no frame has been shown yet.
  console.present();
  EXPECT_EQ(terminal.presents, 1);
  console.present();
  EXPECT_EQ(terminal.presents, 1);

  console.print("hello");
  console.present();
  ASSERT_EQ(terminal.presents, 2);
  ASSERT_TRUE(terminal.shown.has_value());
  EXPECT_EQ(*terminal.shown, console.grid());

  console.showInputCursor(false);
  console.present();
  EXPECT_EQ(terminal.presents, 3) << "the cursor is part of what is shown";
  EXPECT_TRUE(terminal.shown->cursor.visible);
}

TEST_F(ConsoleTest, PresentIfDueWaitsForTheFrameInterval) {
  console.present();
  ASSERT_EQ(terminal.presents, 1);

  console.print("a");
  // The interval runs from the last presentation: one millisecond short of it the change is held
  // back, and the next millisecond releases it.
  timer.advance(Console::kFrameInterval - 1ms);
  console.presentIfDue();
  EXPECT_EQ(terminal.presents, 1) << "too soon";
  timer.advance(1ms);
  console.presentIfDue();
  EXPECT_EQ(terminal.presents, 2);
  EXPECT_EQ(*terminal.shown, console.grid());

  timer.advance(1s);
  console.presentIfDue();
  EXPECT_EQ(terminal.presents, 2) << "nothing changed";
}

TEST_F(ConsoleTest, BusyPollingStillReachesTheScreen) {
  console.present();
  int frames = 0;
  for (int i = 0; i < 100; ++i) {
    console.print("x");
    timer.advance(1ms);
    EXPECT_TRUE(console.pollKey().empty());
    // The frame sent before the loop is not counted. The others fall due at 16, 32, 48, 64, 80 and
    // 96 ms, six in all.
    frames = terminal.presents - 1;
  }
  // 100 ms of output polled every millisecond: one frame per 16 ms.
  EXPECT_EQ(frames, 100 / 16);
  EXPECT_EQ(terminal.waits, 0);
}

TEST_F(ConsoleTest, WaitForInputPresentsAtOnceThenWaits) {
  console.present();
  // No key is queued, so the wait below is an idle one, and the fake has to be told to allow it.
  terminal.idleWaitsAllowed = 1;
  console.print("a");
  // No time has passed since the first frame, so presentIfDue would still hold this change back.
  console.waitForInput();
  EXPECT_EQ(terminal.presents, 2) << "a wait does not keep the screen behind";
  EXPECT_EQ(terminal.waits, 1);
  EXPECT_EQ(*terminal.shown, console.grid());
}

// --- the keyboard buffer and the size notice -----------------------------------

TEST_F(ConsoleTest, TheKeyboardBufferHoldsFifteenKeysAndDropsTheRest) {
  terminal.type("abcdefghijklmnopqrst");  // 20 keys typed while nothing read
  // The poll first moves a to o into the buffer, which is then full, and drops p to t; reading a
  // leaves 14.
  EXPECT_EQ(console.pollKey(), KeyCode::character('a'));
  EXPECT_EQ(terminal.keysLeft(), 0u) << "the poll took everything the terminal had";
  EXPECT_EQ(console.keysWaiting(), 14u);
  // Room freed by reading takes the next keys typed.
  terminal.type("UV");
  std::string read;
  // The first poll takes in U and V before it reads: U fills the one free place and V finds none.
  // The loop ends at the empty key that an empty buffer gives.
  for (KeyCode key = console.pollKey(); !key.empty(); key = console.pollKey()) {
    read += static_cast<char>(key.code());
  }
  EXPECT_EQ(read, "bcdefghijklmnoU") << "p to t came while the buffer was full, V too";
}

TEST_F(ConsoleTest, WhileTheScreenCannotShowKeysWaitForIt) {
  terminal.displayRows = 24;
  terminal.type(" a");
  EXPECT_FALSE(console.isShown());
  EXPECT_TRUE(console.pollKey().empty());
  EXPECT_FALSE(console.isKeyWaiting(KeyCode::character(' ')));
  // The keys have left the terminal but stay in the buffer, which hands them out in order once the
  // screen fits.
  EXPECT_EQ(console.keysWaiting(), 2u);
  terminal.displayRows = 25;
  EXPECT_TRUE(console.isKeyWaiting(KeyCode::character(' ')));
  EXPECT_EQ(console.pollKey(), KeyCode::character(' '));
  EXPECT_EQ(console.pollKey(), KeyCode::character('a'));
}

TEST_F(ConsoleTest, TheKeysANoticeNamesAreReadThereAndAllOthersDropped) {
  console.setTextMode(43);
  terminal.displayRows = 25;
  console.setSizeNoticeKeys("Esc: back", {KeyCode::character(ch::kEsc)});
  EXPECT_EQ(terminal.noticeKeys, "Esc: back");
  terminal.type("x\033y");
  // Although x was typed first, the poll returns ESC, the one key the notice names, and the next
  // poll finds nothing.
  EXPECT_EQ(console.pollKey(), KeyCode::character(ch::kEsc));
  EXPECT_TRUE(console.pollKey().empty());
  EXPECT_EQ(console.keysWaiting(), 0u) << "x and y are gone";

  // Without notice keys, keys wait again; the notice names none.
  console.setSizeNoticeKeys({}, {});
  EXPECT_EQ(terminal.noticeKeys, "");
  terminal.type("z");
  EXPECT_TRUE(console.pollKey().empty());
  terminal.displayRows = 43;
  EXPECT_EQ(console.pollKey(), KeyCode::character('z'));
}

TEST_F(ConsoleTest, WaitsPassTheirTimeoutOrNoneAndAWaitUntilADeadlineSleepsToIt) {
  // Three waits below pass without a key: one with no timeout, one of 1.5 ms and the one until the
  // first deadline.
  terminal.idleWaitsAllowed = 3;
  console.waitForInput();
  console.waitForInput(std::chrono::microseconds(1500));
  // 1500 microseconds become 2 milliseconds, the unit in which the terminal takes its timeout, so
  // the wait is not cut short.
  EXPECT_EQ(terminal.timeouts, (std::vector<std::chrono::milliseconds>{
                                   Terminal::kNoTimeout, std::chrono::milliseconds(2)}))
      << "a timeout is rounded up, never down";
  const Timer::TimePoint deadline = timer.now() + 3s;
  console.waitForInputUntil(deadline);
  EXPECT_EQ(timer.now(), deadline);
  // The key arrives only once the console waits. The clock then still stands at the first
  // deadline, so none of the extra second was used.
  terminal.pressLater(KeyCode::character('k'));
  console.waitForInputUntil(deadline + 1s);
  EXPECT_EQ(timer.now(), deadline) << "a key ends the wait before its deadline";
}

}  // namespace
}  // namespace garland
