// terminal_probe: a small program over NcursesTerminal for the end-to-end
// tests of the terminal layer. It shows a grid of known glyphs and colours,
// writes every key it reads to the file named by its argument ("length
// code" per line) and answers a few keys:
//   g  switch between 25 and 43 rows     b  beep
//   c  show the cursor (row 12, column 81, a thin underline), again: a block, again: hide
//   n  NumLock: the keypad types digits   Esc then Enter: clear and end with status 0
#include <cstdio>
#include <string_view>

#include "platform/terminal/ncurses_terminal.h"

namespace {

using garland::Cell;
using garland::makeAttribute;
using garland::ScreenGrid;

void put(ScreenGrid& grid, int row, int column, std::string_view text, garland::Attribute attr) {
  for (const char c : text) {
    if (column > ScreenGrid::kColumns) break;
    grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

ScreenGrid probeScreen(int rows) {
  ScreenGrid grid(rows);
  grid.fill(Cell{0xB0, makeAttribute(0, 3)});
  for (int c = 1; c <= ScreenGrid::kColumns; ++c) grid.at(1, c) = Cell{' ', makeAttribute(11, 0)};
  put(grid, 1, 1, rows == 25 ? "probe 25 rows" : "probe 43 rows", makeAttribute(11, 0));
  // Row 3: "AB" in every foreground, on background (foreground mod 8), colour 5 blinking.
  for (int i = 0; i < 16; ++i) put(grid, 3, 1 + i * 3, "AB", makeAttribute(i, i % 8, i == 5));
  // Rows 5-8: the 256 codes, 64 a row.
  for (int i = 0; i < 256; ++i) {
    grid.at(5 + i / 64, 1 + i % 64) = Cell{static_cast<std::uint8_t>(i), makeAttribute(7, 0)};
  }
  grid.at(rows, ScreenGrid::kColumns) = Cell{'Z', makeAttribute(15, 1)};
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  garland::NcursesTerminal terminal;
  ScreenGrid grid = probeScreen(25);
  bool afterEsc = false;
  int cursorPresses = 0;
  for (;;) {
    terminal.present(grid);
    const auto key = terminal.readKey();
    if (!key) {
      terminal.waitForInput(std::chrono::milliseconds(50));
      continue;
    }
    if (log != nullptr) {
      std::fprintf(log, "%d %d\n", key->length(),
                   key->isCharacter() ? key->code() : key->scanCode());
      std::fflush(log);
    }
    if (afterEsc && key->is(garland::ch::kEnter)) break;
    afterEsc = key->is(garland::ch::kEsc);
    if (key->is('g')) {
      const garland::Cursor cursor = grid.cursor;
      grid = probeScreen(grid.rows() == 25 ? 43 : 25);
      grid.cursor = cursor;
    } else if (key->is('b')) {
      terminal.beep();
    } else if (key->is('n')) {
      terminal.setNumericKeypad();
    } else if (key->is('c')) {
      ++cursorPresses;
      grid.cursor.visible = cursorPresses % 3 != 0;
      grid.cursor.row = 12;
      grid.cursor.column = 81;
      grid.cursor.firstLine = cursorPresses % 3 == 1 ? 7 : 0;
      grid.cursor.lastLine = 7;
    }
  }
  grid.fill(Cell{' ', makeAttribute(7, 0)});
  grid.cursor.visible = false;
  terminal.present(grid);
  if (log != nullptr) std::fclose(log);
  return 0;
}
