// What the tests read off a screen: the grid as text and as attributes,
// for comparisons and failure output, and the cursor's place as the
// program's own output would go on from it.
#pragma once

#include <string>

#include "boundary/screen_grid.h"
#include "console/screen.h"

namespace garland::testing {

// The screen as UTF-8 text, one line per row.
std::string textDump(const ScreenGrid& grid);
// The attributes as two hex digits per cell, one line per row.
std::string attrDump(const ScreenGrid& grid);

// The row the next character goes to: past a pending wrap, the next row
// (the window's last row scrolls, so it stays).
int cursorRow(const Screen& screen);
// The cursor column of the output (81 = pending wrap).
inline int cursorColumn(const Screen& screen) {
  return screen.grid().cursor.column;
}

}  // namespace garland::testing
