/*
 * Fills, scrolls and reads out a character grid stored row after row in one flat vector.
 */
#include "boundary/screen_grid.h"

#include <algorithm>

namespace garland {

ScreenGrid::ScreenGrid(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows) * kColumns) {}

void ScreenGrid::fill(Cell fill) {
  std::fill(cells_.begin(), cells_.end(), fill);
}

void ScreenGrid::scrollUp(int firstRow, int lastRow, Cell fill) {
  if (lastRow <= firstRow) {
    // A single row has nothing to move up, so it is only blanked.
    if (lastRow == firstRow)
      std::fill_n(cells_.begin() + static_cast<long>(index(firstRow, 1)), kColumns, fill);
    return;
  }
  const auto first = cells_.begin() + static_cast<long>(index(firstRow, 1));
  const auto last = cells_.begin() + static_cast<long>(index(lastRow, 1));
  // Front-to-back moving suits the overlapping ranges: for rows 2 to 4, row 3 lands on 2 before
  // row 4 lands on 3.
  std::move(first + kColumns, last + kColumns, first);
  std::fill_n(last, kColumns, fill);
}

std::string ScreenGrid::rowBytes(int row) const {
  std::string out(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c)
    out[static_cast<std::size_t>(c - 1)] = static_cast<char>(at(row, c).ch);
  return out;
}

}  // namespace garland
