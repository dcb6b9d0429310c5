// Tests of the screen's rules: text mode, cursor, colours, the character
// output (pending wrap, fit rule, line ends, scrolling), argument checks and
// the throttled presentation.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/cp866.h"
#include "core/fatal_error.h"
#include "support/fakes.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::FakeTimer;

class ScreenTest : public ::testing::Test {
 protected:
  // The bytes of a row without its trailing spaces.
  std::string row(int r) const {
    std::string bytes = screen.grid().rowBytes(r);
    // A blank row gives npos, and npos + 1 is 0, so everything is erased and the result is "".
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  std::string dump() const { return testing::textDump(screen.grid()); }
  // Writes "<r>" at column 1 of every row, without any scrolling.
  void labelRows() {
    // The labels are at most two characters long, so even the one on the bottom row causes no
    // wrap. After a scroll, a row whose label differs from its number has moved.
    for (int r = 1; r <= screen.grid().rows(); ++r) {
      screen.moveCursor(r, 1);
      screen.print(std::to_string(r));
    }
  }

  FakeTerminal terminal;
  FakeTimer timer;
  Screen screen{terminal, timer};
};

// --- pending wrap ----------------------------------------------------------------

TEST_F(ScreenTest, EightyCharactersLeaveTheWrapPendingOnTheSameRow) {
  screen.moveCursor(3, 1);
  // The 80th character fills the row, but the move to the next row is put off until something more
  // is written. Meanwhile the cursor stays on row 3 and reports column 81.
  screen.print(std::string(80, 'x'));
  EXPECT_EQ(screen.grid().cursor.row, 3);
  EXPECT_EQ(testing::cursorColumn(screen), 81);
  EXPECT_EQ(testing::cursorRow(screen), 4) << "the row a line end would reach";
  EXPECT_EQ(row(4), "") << dump();

  // This character first carries out the pending wrap and is then stored in (4, 1).
  screen.putChar('y');
  EXPECT_EQ(row(3), std::string(80, 'x')) << dump();
  EXPECT_EQ(row(4), "y") << dump();
  EXPECT_EQ(screen.grid().cursor.row, 4);
  EXPECT_EQ(testing::cursorColumn(screen), 2);
}

TEST_F(ScreenTest, MoveCursorCancelsThePendingWrapWithoutScrolling) {
  labelRows();
  screen.moveCursor(24, 1);
  // The wrap is pending on the last window row, where one more character would scroll. Moving away
  // must drop it: "1" still on row 1 shows that nothing scrolled, and "z" lands behind its label
  // in column 5.
  screen.print(std::string(80, 'x'));
  screen.moveCursor(10, 5);
  EXPECT_EQ(testing::cursorColumn(screen), 5);
  EXPECT_EQ(testing::cursorRow(screen), 10);
  screen.print("z");
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(10), "10  z") << dump();
  EXPECT_EQ(row(24), std::string(80, 'x')) << dump();
}

TEST_F(ScreenTest, MoveToColumnCancelsThePendingWrapOnTheSameRow) {
  screen.moveCursor(5, 1);
  screen.print(std::string(80, 'x'));
  // The move counts from the row that was filled, row 5, and not from row 6, which the pending
  // wrap would have reached.
  screen.moveToColumn(3);
  screen.print("ab");
  EXPECT_EQ(row(5), "xxab" + std::string(76, 'x')) << dump();
  EXPECT_EQ(row(6), "") << dump();
}

TEST_F(ScreenTest, EightyCharactersOnTheBottomRowScrollNothing) {
  labelRows();
  screen.moveCursor(25, 1);
  screen.print(std::string(80, 'b'));
  EXPECT_EQ(screen.grid().cursor.row, 25);
  EXPECT_EQ(testing::cursorColumn(screen), 81);
  // The bottom row lies outside the text window, so a line end from it leads to row 24, and that
  // is the row reported.
  EXPECT_EQ(testing::cursorRow(screen), 24);
  screen.moveCursor(1, 1);
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(24), "24") << dump();
  EXPECT_EQ(row(25), std::string(80, 'b')) << dump();
}

TEST_F(ScreenTest, CursorRowInThePendingStateStaysInTheTextWindow) {
  struct Case {
    int row;
    int expected;
  };
  // The reported row is the next one, but at most 24, the last row of the window: 1 gives 2 and 23
  // gives 24, while 24 and 25 both give 24.
  for (const Case c : {Case{1, 2}, Case{23, 24}, Case{24, 24}, Case{25, 24}}) {
    screen.moveCursor(c.row, 80);
    screen.print("x");
    EXPECT_EQ(testing::cursorRow(screen), c.expected) << "pending on row " << c.row;
    EXPECT_EQ(screen.grid().cursor.row, c.row) << "cursorRow must not move the cursor";
  }
}

// --- line ends and scrolling ------------------------------------------------------

struct ScrollCase {
  int rows;      // text mode
  int startRow;  // row of the printLine
  // Also serves as the suffix of the test name, such as "rows25_from24", so it must keep to
  // letters, digits and underscores, which is what the test framework accepts.
  std::string name() const {
    return "rows" + std::to_string(rows) + "_from" + std::to_string(startRow);
  }
  // Found by the test framework through the argument's type, so failures show the case by name
  // instead of as raw bytes.
  friend void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name(); }
};

// Reuses the fixture's screen and helpers, and adds the text mode and the starting row as
// parameters.
class ScreenScrollTest : public ScreenTest, public ::testing::WithParamInterface<ScrollCase> {};

// A line end from the last window row and one from the bottom row have the same effect: rows 1 to
// window move up by one, the cursor goes to the window's last row, and the bottom row stays. In 25
// rows the window is 24, so afterwards row 1 reads "2" and row 23 reads "24".
TEST_P(ScreenScrollTest, PrintLineScrollsTheTextWindowAndKeepsTheBottomRow) {
  const auto [rows, startRow] = GetParam();
  screen.setTextMode(rows);
  labelRows();
  screen.moveCursor(startRow, 10);
  screen.printLine("end");

  const int window = rows - 1;
  // Stops before row window - 1, which may carry "end" and is compared separately below.
  for (int r = 1; r < window - 1; ++r) {
    EXPECT_EQ(row(r), std::to_string(r + 1)) << "row " << r << "\n" << dump();
  }
  // The old last window row moved up by one; the new last window row is blank.
  const std::string oldLast = std::to_string(window) + (startRow == window ? "       end" : "");
  EXPECT_EQ(row(window - 1), oldLast) << dump();
  EXPECT_EQ(row(window), "") << dump();
  const std::string bottom = std::to_string(rows) + (startRow == rows ? "       end" : "");
  EXPECT_EQ(row(rows), bottom) << dump();
  EXPECT_EQ(screen.grid().cursor.row, window);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenScrollTest,
                         ::testing::Values(ScrollCase{25, 24}, ScrollCase{25, 25},
                                           ScrollCase{43, 42}, ScrollCase{43, 43}),
                         [](const ::testing::TestParamInfo<ScrollCase>& param) {
                           return param.param.name();
                         });

TEST_F(ScreenTest, LineEndAboveTheLastWindowRowDoesNotScroll) {
  labelRows();
  screen.moveCursor(23, 5);
  // Row 24 is still free to move to, so its label survives and the cursor simply stands on it.
  screen.lineEnd();
  EXPECT_EQ(screen.grid().cursor.row, 24);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(row(1), "1") << dump();
  EXPECT_EQ(row(24), "24") << dump();
}

TEST_F(ScreenTest, ScrolledInRowTakesTheCurrentColours) {
  screen.moveCursor(24, 1);
  screen.setColors(14, 4);
  // The cursor is on the last window row, so this scrolls and a new row comes in. It is filled
  // with the colours in force now, not with those of the row it replaces.
  screen.lineEnd();
  for (int c = 1; c <= 80; ++c) {
    ASSERT_EQ(screen.grid().at(24, c), (Cell{' ', makeAttribute(14, 4)})) << "column " << c;
  }
  EXPECT_EQ(screen.grid().at(23, 1).attr, makeAttribute(7, 0)) << "moved rows keep theirs";
}

TEST_F(ScreenTest, LongTextContinuesAndScrollsAtTheEndOfTheWindow) {
  screen.moveCursor(24, 1);
  // From column 1 the fit rule leaves the text where it is. The 81st character scrolls the window,
  // which lifts the row of "a" to 23 and puts "bc" on row 24.
  screen.print(std::string(80, 'a') + "bc");
  EXPECT_EQ(row(23), std::string(80, 'a')) << dump();
  EXPECT_EQ(row(24), "bc") << dump();
  EXPECT_EQ(testing::cursorColumn(screen), 3);
}

TEST_F(ScreenTest, LineFeedAndCarriageReturnPerformLineEnds) {
  // Either code ends a line by itself, so a pair of both would end two.
  screen.print("ab\ncd\re");
  EXPECT_EQ(row(1), "ab");
  EXPECT_EQ(row(2), "cd");
  EXPECT_EQ(row(3), "e");
}

TEST_F(ScreenTest, OtherControlCodesAreStoredAsGlyphs) {
  // Built from a list of characters, since a plain literal would end at the leading zero. Line
  // feed and carriage return are left out because they are carried out, not stored.
  const std::string codes = {'\0', '\a', '\t', '\x0B', '\x0C', '\x1B', '\x1F', '\x7F'};
  screen.print(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(screen.charAt(1, static_cast<double>(i + 1)), static_cast<unsigned char>(codes[i]))
        << "column " << i + 1;
  }
  EXPECT_EQ(testing::cursorColumn(screen), static_cast<int>(codes.size()) + 1);
}

// --- fit rule ------------------------------------------------------------------------

TEST_F(ScreenTest, FitRuleMovesATextThatDoesNotFit) {
  struct Case {
    int column;
    int length;
    int startRow;  // where the text begins
    int startColumn;
    int endColumn;  // cursor column afterwards
  };
  // The room is 81 minus the column. Column 60 leaves 21 cells, too few for 30, so that text
  // moves. The 85 characters from column 1 fill row 5 and put 5 more on row 6, ending in column 6.
  // From column 2 there is room for 79, so 80 characters move and leave the wrap pending on row 6.
  const Case cases[] = {
      {75, 10, 6, 1, 11},                     // room 6: moved to the next row
      {71, 10, 5, 71, 81},                    // room 10: fits, wrap pending
      {75, 6, 5, 75, 81},                     // exactly the room
      {60, 30, 6, 1, 31},  {1, 85, 5, 1, 6},  // from column 1 a long text is never moved
      {2, 80, 6, 1, 81},
  };
  for (const Case& c : cases) {
    // Wipes the text of the previous case, which could otherwise pass for this one.
    screen.clearScreen();
    screen.moveCursor(5, c.column);
    screen.print(std::string(static_cast<std::size_t>(c.length), 'q'));
    // Composed after the print, so the dump in a failure message shows the result.
    const std::string where = "column " + std::to_string(c.column) + ", length " +
                              std::to_string(c.length) + "\n" + dump();
    EXPECT_EQ(screen.charAt(c.startRow, c.startColumn), 'q') << where;
    if (c.startColumn > 1) {
      EXPECT_EQ(screen.charAt(c.startRow, c.startColumn - 1), ' ') << where;
    }
    // A moved text must leave nothing behind on the row where it did not fit.
    if (c.startRow == 6) {
      EXPECT_EQ(row(5), "") << where;
    }
    EXPECT_EQ(testing::cursorColumn(screen), c.endColumn) << where;
  }
}

TEST_F(ScreenTest, PrintInThePendingStateStartsOnTheNextRow) {
  screen.moveCursor(5, 80);
  screen.print("x");
  // No room is left on row 5, so the pending wrap is carried out first and the text starts in
  // column 1 of row 6.
  screen.print("ab");
  EXPECT_EQ(row(6), "ab") << dump();
  EXPECT_EQ(screen.charAt(5, 80), 'x');
}

TEST_F(ScreenTest, EmptyTextsWriteNothing) {
  screen.moveCursor(5, 80);
  screen.print("x");
  screen.print("");
  EXPECT_EQ(screen.grid().cursor.row, 5);
  EXPECT_EQ(testing::cursorColumn(screen), 81) << "an empty print keeps the wrap pending";

  screen.moveCursor(7, 40);
  // Unlike an empty print, this still ends the line, from column 40 to the start of row 8.
  screen.printLine("");
  EXPECT_EQ(screen.grid().cursor.row, 8);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(row(7), "");
}

// --- reading back --------------------------------------------------------------------

TEST_F(ScreenTest, CharAtReadsTheCharacterOfACell) {
  screen.moveCursor(5, 10);
  screen.print("░"_cp);
  // 176 is the code of this shade character in CP866, the form in which cells are stored.
  EXPECT_EQ(screen.charAt(5, 10), 176);
  EXPECT_EQ(screen.charAt(5, 11), ' ');
  // Positions are rounded before the cell is read: 9.6 becomes column 10. 4.5 and 5.5 go to the
  // even rows 4 and 6, both blank, so rounding halves upward or downward throughout would find the
  // character in one of them.
  EXPECT_EQ(screen.charAt(5.4, 9.6), 176) << "rounded to (5, 10)";
  EXPECT_EQ(screen.charAt(4.5, 10), ' ') << "ties to even: row 4";
  EXPECT_EQ(screen.charAt(5.5, 10), ' ') << "ties to even: row 6";
}

// --- text mode, clearing, colours, cursor shape ----------------------------------------

TEST_F(ScreenTest, SameTextModeChangesNothing) {
  screen.setColors(2, 1);
  screen.moveCursor(10, 20);
  screen.print("keep");
  screen.setCursorShape(0, 7);
  // The copy covers the cells and the cursor. The colours and the cursor shapes are kept outside
  // the grid, so they are compared separately below.
  const ScreenGrid before = screen.grid();
  screen.setTextMode(25);
  EXPECT_EQ(screen.grid(), before) << dump();
  EXPECT_EQ(screen.overtypeFirst(), 0);
  EXPECT_EQ(screen.foreground(), 2);
  EXPECT_EQ(screen.background(), 1);
}

TEST_F(ScreenTest, SwitchingTextModeResetsScreenCursorAndShapesButKeepsColours) {
  screen.setColors(14, 1);
  screen.moveCursor(10, 20);
  screen.print("gone");
  screen.setCursorShape(1, 3);
  screen.showCursor(screen.overtypeFirst(), screen.overtypeLast());
  // The cells become default blanks, although other colours are in force; clearScreen, by
  // contrast, fills with the current ones. The cursor is hidden again and both shapes return to
  // their initial lines.
  screen.setTextMode(43);

  const ScreenGrid& g = screen.grid();
  ASSERT_EQ(g.rows(), 43);
  for (int r = 1; r <= 43; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(g.at(r, c), Cell{}) << r << "," << c;
  }
  EXPECT_EQ(g.cursor, Cursor{});
  EXPECT_FALSE(g.cursor.visible);
  EXPECT_EQ(screen.overtypeFirst(), 7);
  EXPECT_EQ(screen.overtypeLast(), 7);
  EXPECT_EQ(screen.insertFirst(), 4);
  EXPECT_EQ(screen.insertLast(), 7);

  screen.print("A");
  EXPECT_EQ(g.at(1, 1), (Cell{'A', makeAttribute(14, 1)})) << "colours stay in force";

  screen.moveCursor(43, 80);  // the new bottom row is reachable
  // Switching back clears again, so the "A" is gone, and it leaves a cursor row that no longer
  // exists.
  screen.setTextMode(25);
  EXPECT_EQ(screen.grid().rows(), 25);
  EXPECT_EQ(screen.grid().at(1, 1), Cell{});
}

TEST_F(ScreenTest, ClearScreenFillsEveryRowWithTheCurrentColours) {
  labelRows();
  screen.setColors(15, 2);
  screen.clearScreen();
  // The colours are set before clearing, so all cells take them, including the bottom row that
  // scrolling leaves alone.
  const Cell blank{' ', makeAttribute(15, 2)};
  EXPECT_EQ(screen.grid().at(25, 1), blank) << "the bottom row is cleared too\n" << dump();
  EXPECT_EQ(screen.grid().at(25, 80), blank);
  EXPECT_EQ(screen.grid().at(1, 1), blank);
  EXPECT_EQ(screen.grid().cursor.row, 1);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

TEST_F(ScreenTest, ColoursAreStoredInTheAttributeOfWrittenCells) {
  struct Case {
    double fg, bg;
    Attribute attr;
  };
  // The attribute holds the foreground in its low four bits, the background in the next three and
  // the blink in the top bit. For 20 on 1 that is 4, 0x10 and 0x80, together 0x94. For 31 on 15
  // the foreground is 15, the background 15 modulo 8 is 7, and the result is 0xFF.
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
    screen.setColors(c.fg, c.bg);
    screen.print("#");
    EXPECT_EQ(screen.grid().at(1, column).attr, c.attr) << c.fg << " on " << c.bg;
    ++column;
  }
  // Column 4 holds the fourth case, 20 on 1.
  EXPECT_TRUE(blinks(screen.grid().at(1, 4).attr));
  EXPECT_EQ(foregroundOf(screen.grid().at(1, 4).attr), 4);
  EXPECT_EQ(backgroundOf(screen.grid().at(1, 4).attr), 1);
  // The colours in force are the rounded ones of the last case, 2.5 on 0.5.
  EXPECT_EQ(screen.foreground(), 2);
  EXPECT_EQ(screen.background(), 0);
}

TEST_F(ScreenTest, SetColorsLeavesWrittenCellsAlone) {
  screen.print("a");
  screen.setColors(4, 2);
  EXPECT_EQ(screen.grid().at(1, 1).attr, makeAttribute(7, 0));
}

TEST_F(ScreenTest, CursorShapesAndShowingTheCursor) {
  // The last line is shared by both shapes, while the first line applies to overtype alone; insert
  // therefore becomes 4 to 5.
  screen.setCursorShape(2, 5);
  EXPECT_EQ(screen.overtypeFirst(), 2);
  EXPECT_EQ(screen.overtypeLast(), 5);
  EXPECT_EQ(screen.insertFirst(), 4) << "insert keeps its first line";
  EXPECT_EQ(screen.insertLast(), 5);
  EXPECT_FALSE(screen.grid().cursor.visible) << "a shape alone shows nothing";

  screen.moveCursor(3, 4);
  screen.showCursor(screen.overtypeFirst(), screen.overtypeLast());
  Cursor expected{3, 4, true, 2, 5};
  EXPECT_EQ(screen.grid().cursor, expected);
  screen.showCursor(screen.insertFirst(), screen.insertLast());
  expected.firstLine = 4;
  EXPECT_EQ(screen.grid().cursor, expected);
  screen.hideCursor();
  EXPECT_FALSE(screen.grid().cursor.visible);

  // Showing the cursor as it is already shown leaves nothing to present.
  screen.showCursor(4, 5);
  // Brings the terminal up to date first, so the count taken next can grow only through the second
  // showCursor.
  screen.present();
  const int presents = terminal.presents;
  screen.showCursor(4, 5);
  screen.present();
  EXPECT_EQ(terminal.presents, presents);
}

// --- arguments out of range -------------------------------------------------------------

struct BadCall {
  const char* name;
  // Takes the screen as an argument, so the table can be built apart from the screen it is run on.
  std::function<void(Screen&)> call;
  std::string_view message;
};

TEST_F(ScreenTest, ArgumentsOutOfRangeAreFatalAndChangeNothing) {
  const std::string_view illegal = message::kIllegalFunctionCall;
  const std::string_view overflow = message::kOverflow;
  // Arguments are rounded first, ties to even: 25.5 becomes 26 and 0.4 becomes 0, both out of
  // range. NaN and numbers as large as 40000 count as overflow. Overflow is looked for in all
  // arguments before a range is checked, so moveCursor(0, 1e6) reports overflow although row 0 is
  // illegal too.
  const BadCall calls[] = {
      {"mode 24", [](Screen& c) { c.setTextMode(24); }, illegal},
      {"mode 42.5", [](Screen& c) { c.setTextMode(42.5); }, illegal},
      {"mode 25.5", [](Screen& c) { c.setTextMode(25.5); }, illegal},
      {"mode 40000", [](Screen& c) { c.setTextMode(40000); }, overflow},
      {"row 0", [](Screen& c) { c.moveCursor(0, 1); }, illegal},
      {"row 26", [](Screen& c) { c.moveCursor(26, 1); }, illegal},
      {"row 25.5", [](Screen& c) { c.moveCursor(25.5, 1); }, illegal},
      {"column 0", [](Screen& c) { c.moveCursor(1, 0); }, illegal},
      {"column 81", [](Screen& c) { c.moveCursor(1, 81); }, illegal},
      {"row 1e6", [](Screen& c) { c.moveCursor(1e6, 1); }, overflow},
      {"overflow first", [](Screen& c) { c.moveCursor(0, 1e6); }, overflow},
      {"NaN", [](Screen& c) { c.moveCursor(std::nan(""), 1); }, overflow},
      {"to column 81", [](Screen& c) { c.moveToColumn(81); }, illegal},
      {"to column 0.4", [](Screen& c) { c.moveToColumn(0.4); }, illegal},
      {"to column -40000", [](Screen& c) { c.moveToColumn(-40000); }, overflow},
      {"charAt row 26", [](Screen& c) { c.charAt(26, 1); }, illegal},
      {"charAt column 81", [](Screen& c) { c.charAt(1, 81); }, illegal},
      {"foreground 32", [](Screen& c) { c.setColors(32, 0); }, illegal},
      {"foreground 31.5", [](Screen& c) { c.setColors(31.5, 0); }, illegal},
      {"foreground -1", [](Screen& c) { c.setColors(-1, 0); }, illegal},
      {"background 16", [](Screen& c) { c.setColors(0, 16); }, illegal},
      {"background -1", [](Screen& c) { c.setColors(0, -1); }, illegal},
      {"colour 1e5", [](Screen& c) { c.setColors(1e5, 0); }, overflow},
      {"colour overflow first", [](Screen& c) { c.setColors(99, 1e6); }, overflow},
      {"shape 32", [](Screen& c) { c.setCursorShape(32, 0); }, illegal},
      {"shape last 32", [](Screen& c) { c.setCursorShape(0, 32); }, illegal},
      {"shape -1", [](Screen& c) { c.setCursorShape(-1, 7); }, illegal},
      {"shape 40000", [](Screen& c) { c.setCursorShape(0, 40000); }, overflow},
  };
  // Colours and a position that differ from the defaults, so a reset to defaults would be noticed
  // as well as a partly applied call.
  screen.setColors(5, 2);
  screen.moveCursor(4, 6);
  const ScreenGrid before = screen.grid();
  for (const BadCall& bad : calls) {
    try {
      bad.call(screen);
      // Reached when the call did not throw. The failure is recorded and the loop goes on, so one
      // run covers the whole table.
      ADD_FAILURE() << bad.name << ": no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.what(), std::string(bad.message)) << bad.name;
      EXPECT_EQ(e.module(), "screen") << bad.name;
    }
    // Compared after each call, so a change is reported under the name of the call that made it.
    // Both arguments must be checked before either is stored.
    EXPECT_EQ(screen.grid(), before) << bad.name;
    EXPECT_EQ(screen.foreground(), 5) << bad.name;
    EXPECT_EQ(screen.background(), 2) << bad.name;
    EXPECT_EQ(screen.overtypeFirst(), 7) << bad.name;
    EXPECT_EQ(screen.overtypeLast(), 7) << bad.name;
  }
}

TEST_F(ScreenTest, RangesFollowTheTextMode) {
  EXPECT_THROW(screen.moveCursor(43, 1), FatalError);
  // 43.4 rounds to a valid mode, and row 43, refused just before, is now the bottom row.
  screen.setTextMode(43.4);
  ASSERT_EQ(screen.grid().rows(), 43);
  screen.moveCursor(43, 80);
  EXPECT_EQ(screen.charAt(43, 80), ' ');
  EXPECT_THROW(screen.moveCursor(44, 1), FatalError);
}

TEST_F(ScreenTest, ArgumentsAtTheLimitsAreAccepted) {
  screen.moveCursor(25, 80);
  screen.moveCursor(24.5, 1.5);  // ties to even: (24, 2)
  EXPECT_EQ(screen.grid().cursor.row, 24);
  EXPECT_EQ(testing::cursorColumn(screen), 2);
  // 30.5 goes to the even 30, while 31.5 would round to 32 and be refused.
  screen.setColors(30.5, 15);
  EXPECT_EQ(screen.foreground(), 30);
  // A first line below the last line is accepted; the two are checked against their range, not
  // against each other.
  screen.setCursorShape(31, 0);
  EXPECT_EQ(screen.overtypeFirst(), 31);
}

TEST_F(ScreenTest, BeepGoesToTheTerminal) {
  screen.beep();
  EXPECT_EQ(terminal.beeps, 1);
}

// --- presentation --------------------------------------------------------------------------

TEST_F(ScreenTest, PresentSendsTheGridOnlyWhenItChanged) {
  // The first presentation is sent although nothing was drawn, since the terminal has not shown a
  // grid yet. The second finds the grid unchanged and sends nothing.
  screen.present();
  EXPECT_EQ(terminal.presents, 1);
  screen.present();
  EXPECT_EQ(terminal.presents, 1);

  screen.print("hello");
  screen.present();
  ASSERT_EQ(terminal.presents, 2);
  ASSERT_TRUE(terminal.shown.has_value());
  EXPECT_EQ(*terminal.shown, screen.grid());

  // No cell changes here; the cursor belongs to the grid, so showing it is enough to call for a
  // new presentation.
  screen.showCursor(screen.overtypeFirst(), screen.overtypeLast());
  screen.present();
  EXPECT_EQ(terminal.presents, 3) << "the cursor is part of what is shown";
  EXPECT_TRUE(terminal.shown->cursor.visible);
}

TEST_F(ScreenTest, PresentIfDueWaitsForTheFrameInterval) {
  screen.present();
  ASSERT_EQ(terminal.presents, 1);

  screen.print("a");
  // The interval counts from the last presentation and its end is included: 1 ms short sends
  // nothing, exactly one interval sends.
  timer.advance(Screen::kFrameInterval - 1ms);
  screen.presentIfDue();
  EXPECT_EQ(terminal.presents, 1) << "too soon";
  timer.advance(1ms);
  screen.presentIfDue();
  EXPECT_EQ(terminal.presents, 2);
  EXPECT_EQ(*terminal.shown, screen.grid());

  // However long the wait, an unchanged grid is not sent again.
  timer.advance(1s);
  screen.presentIfDue();
  EXPECT_EQ(terminal.presents, 2) << "nothing changed";
}

}  // namespace
}  // namespace garland
