// CellOutput against a small model terminal: whatever order, pens and
// cursor steps it picks, the terminal must end up showing the grid, and a
// small change must cost only the changed cells.
#include "platform/terminal/cell_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/model_terminal.h"

namespace garland {
namespace {

using testing::ModelTerminal;
using testing::testPens;
using testing::TokenCodes;

class CellOutputTest : public ::testing::Test {
 protected:
  // Sends the grid, feeds the model, and returns the bytes sent.
  std::string show(const ScreenGrid& grid, bool everything = false) {
    std::string out;
    output.update(grid, front, everything, out);
    terminal.feed(out);
    return out;
  }
  void expectShows(const ScreenGrid& grid, int skipLastCell = 0) {
    for (int r = 1; r <= grid.rows(); ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (skipLastCell != 0 && r == grid.rows() && c == 80) continue;
        const Cell& cell = grid.at(r, c);
        ASSERT_EQ(terminal.glyph(r, c), glyphBytes(cell.ch)) << "row " << r << " column " << c;
        ASSERT_EQ(terminal.pen(r, c), pens[cell.attr]) << "row " << r << " column " << c;
      }
    }
    EXPECT_EQ(terminal.scrolled, 0);
  }

  TokenCodes codes;
  std::array<Pen, 256> pens = testPens();
  CellOutput output{codes, pens, false};
  std::vector<Cell> front;
  ModelTerminal terminal{25, false};
};

// A screen with many pens, boxes, blinking cells and the last column used.
ScreenGrid busyScreen() {
  ScreenGrid g(25);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const int fg = (r * 7 + c / 9) % 16;
      const int bg = (r / 3 + c / 20) % 8;
      g.at(r, c) = Cell{static_cast<std::uint8_t>(0xB0 + (r + c) % 48),
                        makeAttribute(fg, bg, (r + c) % 37 == 0)};
    }
  }
  return g;
}

TEST_F(CellOutputTest, AFullPaintAndEveryLaterChangeReachTheScreen) {
  ScreenGrid grid = busyScreen();
  show(grid, true);
  expectShows(grid);

  struct Change {
    int row, column;
    Cell cell;
  };
  const std::vector<std::vector<Change>> steps = {
      {{8, 10, {0xDB, makeAttribute(4, 7)}}, {8, 14, {0xDB, makeAttribute(4, 7)}}},
      {{1, 80, {'x', makeAttribute(15, 1)}}, {2, 1, {'y', makeAttribute(15, 1)}}},  // wrap edge
      {{25, 80, {'z', makeAttribute(14, 4, true)}}},                                // last cell
      {{25, 80, {'w', makeAttribute(14, 4)}}, {25, 79, {'v', makeAttribute(14, 4)}}},
      {{5, 69, {'5', makeAttribute(1, 7)}},
       {10, 25, {'9', makeAttribute(1, 7)}},
       {10, 24, {'1', makeAttribute(1, 7)}}},
      {{12, 30, {'a', makeAttribute(3, 2, true)}},
       {12, 31, {'b', makeAttribute(3, 2)}},
       {12, 33, {'c', makeAttribute(3, 2, true)}}},
      // One cell apart: the cell between keeps its own pen, and then one
      // between that already has the new pen (rewriting it is the short way).
      {{15, 10, {'m', makeAttribute(6, 5)}}, {15, 12, {'n', makeAttribute(6, 5)}}},
      {{16, 10, {'o', grid.at(16, 11).attr}}, {16, 12, {'p', grid.at(16, 11).attr}}},
  };
  for (std::size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s));
    for (const Change& ch : steps[s]) grid.at(ch.row, ch.column) = ch.cell;
    show(grid);
    expectShows(grid);
  }
  EXPECT_EQ(show(grid), "") << "nothing changed, nothing sent";
}

TEST_F(CellOutputTest, AfterSomeoneElseWroteThePenAndCursorAreSetAfresh) {
  ScreenGrid grid = busyScreen();
  show(grid, true);
  output.forget();
  terminal.feed("\033M3,3;\033F1;\0330");  // stray output moves the cursor, changes the pen
  grid.at(20, 40) = Cell{'q', grid.at(20, 40).attr};
  show(grid);
  expectShows(grid);
}

TEST_F(CellOutputTest, ALampStripChangeSendsEachColourOnceAndOnlyTheChangedCells) {
  // The strip of the main screen: lamps 1-4 four times over, on grey.
  ScreenGrid grid(25);
  grid.fill(Cell{0xB0, makeAttribute(7, 1)});
  const Attribute off = makeAttribute(8, 7);
  const Attribute on = makeAttribute(4, 7);
  for (int c = 10; c <= 25; ++c) grid.at(8, c) = Cell{0xFE, (c - 10) % 4 == 1 ? on : off};
  show(grid, true);

  // 0100 -> 0010: lamp 2 goes out, lamp 3 lights, in all four copies.
  for (int c = 10; c <= 25; ++c)
    grid.at(8, c) = Cell{(c - 10) % 4 == 2 ? std::uint8_t{0xDB} : std::uint8_t{0xFE},
                         (c - 10) % 4 == 2 ? on : off};
  const int before = terminal.glyphsWritten;
  const std::string out = show(grid);
  expectShows(grid);
  EXPECT_EQ(terminal.glyphsWritten - before, 8) << out;
  std::size_t foregrounds = 0;
  for (std::size_t i = out.find("\033F"); i != std::string::npos; i = out.find("\033F", i + 1)) {
    ++foregrounds;
  }
  EXPECT_LE(foregrounds, 2u) << "at most one switch to each of the two colours";
  EXPECT_EQ(out.find("\033B"), std::string::npos) << "the background stays";
  EXPECT_EQ(out.find("\0330"), std::string::npos) << "no reset between two plain pens";
}

TEST_F(CellOutputTest, ATerminalThatScrollsAtTheLastCellNeverGetsIt) {
  CellOutput scrolling{codes, pens, true};
  ModelTerminal model{25, true};
  ScreenGrid grid = busyScreen();
  std::string out;
  scrolling.update(grid, front, true, out);
  grid.at(25, 80) = Cell{'!', makeAttribute(2, 0)};
  grid.at(25, 79) = Cell{'?', makeAttribute(2, 0)};
  scrolling.update(grid, front, false, out);
  model.feed(out);
  EXPECT_EQ(model.scrolled, 0);
  EXPECT_EQ(model.glyph(25, 79), "?");
}

TEST_F(CellOutputTest, TheCursorMovesOnlyWhenItIsElsewhere) {
  ScreenGrid grid = busyScreen();
  show(grid, true);
  std::string out;
  output.moveCursor(20, 38, out);
  EXPECT_EQ(out, "\033M20,38;");
  output.moveCursor(20, 38, out);
  EXPECT_EQ(out, "\033M20,38;") << "already there";
}

}  // namespace
}  // namespace garland
