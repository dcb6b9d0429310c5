// ScreenGrid: the text screen as plain data. 80 columns by 25 or 43 rows of
// cells (a CP866 byte and a colour attribute) plus the cursor as the display
// shows it. The Screen writes into it; the terminal presents it; the tests
// compare it and print it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace garland {

// background x 16 + foreground, + 128 for a blinking foreground.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int foreground, int background, bool blink = false) {
  return static_cast<Attribute>((background & 7) * 16 + (foreground & 15) + (blink ? 128 : 0));
}
constexpr int foregroundOf(Attribute a) {
  return a & 15;
}
constexpr int backgroundOf(Attribute a) {
  return (a >> 4) & 7;
}
constexpr bool blinks(Attribute a) {
  return (a & 128) != 0;
}

struct Cell {
  std::uint8_t ch = ' ';
  Attribute attr = makeAttribute(7, 0);
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor as the display shows it. Column 81 is the pending-wrap state.
struct Cursor {
  int row = 1;
  int column = 1;
  bool visible = false;
  int firstLine = 7;  // scan lines of the cell the visible cursor covers, 0 top .. 7 bottom
  int lastLine = 7;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class ScreenGrid {
 public:
  static constexpr int kColumns = 80;

  explicit ScreenGrid(int rows = 25);

  int rows() const { return rows_; }

  // 1-based row and column; the caller keeps them in range.
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  // Every cell becomes `fill`.
  void fill(Cell fill);
  // Rows first+1..last move up by one, row first is dropped, row last becomes `fill`.
  void scrollUp(int firstRow, int lastRow, Cell fill);

  // The CP866 bytes of one row (80 characters).
  std::string rowBytes(int row) const;

  Cursor cursor;

  friend bool operator==(const ScreenGrid&, const ScreenGrid&) = default;

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
  }
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace garland
