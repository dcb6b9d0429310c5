/*
 * Walks a grid's rows from 1 to build newline-ended dumps, and derives the next output row from
 * the stored cursor without moving it.
 */
#include "support/screen_dump.h"

#include "core/cp866.h"

namespace garland::testing {

std::string textDump(const ScreenGrid& grid) {
  std::string out;
  for (int r = 1; r <= grid.rows(); ++r) {
    out += cp866ToUtf8(grid.rowBytes(r));
    out += '\n';
  }
  return out;
}

std::string attrDump(const ScreenGrid& grid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int r = 1; r <= grid.rows(); ++r) {
    for (int c = 1; c <= ScreenGrid::kColumns; ++c) {
      // High half first, so attribute 0x1F reads "1F".
      out += kHex[grid.at(r, c).attr >> 4];
      out += kHex[grid.at(r, c).attr & 15];
    }
    out += '\n';
  }
  return out;
}

int cursorRow(const Screen& screen) {
  const ScreenGrid& grid = screen.grid();
  const Cursor& cursor = grid.cursor;
  if (cursor.column <= ScreenGrid::kColumns) return cursor.row;
  // The window ends one row above the grid's last: with 25 rows, a pending wrap on row 10 gives
  // 11, on row 24 still 24.
  const int windowBottom = grid.rows() - 1;
  return cursor.row < windowBottom ? cursor.row + 1 : windowBottom;
}

}  // namespace garland::testing
