#include "boundary/screen_grid.h"

#include <algorithm>

#include "core/cp866.h"

namespace garland {

ScreenGrid::ScreenGrid(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows) * kColumns) {}

void ScreenGrid::fill(Cell fill) {
  std::fill(cells_.begin(), cells_.end(), fill);
}

void ScreenGrid::scrollUp(int firstRow, int lastRow, Cell fill) {
  if (lastRow <= firstRow) {
    if (lastRow == firstRow)
      std::fill_n(cells_.begin() + static_cast<long>(index(firstRow, 1)), kColumns, fill);
    return;
  }
  const auto first = cells_.begin() + static_cast<long>(index(firstRow, 1));
  const auto last = cells_.begin() + static_cast<long>(index(lastRow, 1));
  std::move(first + kColumns, last + kColumns, first);
  std::fill_n(last, kColumns, fill);
}

std::string ScreenGrid::rowBytes(int row) const {
  std::string out(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c)
    out[static_cast<std::size_t>(c - 1)] = static_cast<char>(at(row, c).ch);
  return out;
}

std::string ScreenGrid::textDump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    out += cp866ToUtf8(rowBytes(r));
    out += '\n';
  }
  return out;
}

std::string ScreenGrid::attrDump() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      out += kHex[at(r, c).attr >> 4];
      out += kHex[at(r, c).attr & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace garland
