// Golden screens: a screen's characters and colours compared with a file
// under tests/golden/. GARLAND_UPDATE_GOLDEN=1 writes the files anew from
// the screens of the run (read the diff before committing them).
//
// The file gives one line of explanation, then three lines per screen row,
// each exactly 80 characters, one per cell, so that they line up:
//   the text row (UTF-8),
//   its foreground colours, one hex digit a cell (0-F),
//   its background colours, one hex digit a cell (0-7; 8-F: the background
//   less 8, with a blinking foreground): the attribute's high half.
#pragma once

#include <string>
#include <string_view>

#include "boundary/screen_grid.h"

namespace garland::testing {

// The text of the golden file `name`; empty when there is none.
std::string goldenFileText(std::string_view name);
// The screen the golden file `name` holds (a one-row grid when there is none).
ScreenGrid goldenScreenGrid(std::string_view name);

// The golden file's text for a grid.
std::string goldenScreenText(const ScreenGrid& grid);

// Fails the current test when the grid differs from the golden file `name`.
void expectGoldenScreen(const ScreenGrid& grid, std::string_view name);

}  // namespace garland::testing
