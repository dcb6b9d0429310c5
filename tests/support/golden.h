// Golden screens: a screen's text and attribute dumps compared with a file
// under tests/golden/. GARLAND_UPDATE_GOLDEN=1 writes the files anew (read
// the diff before committing them).
#pragma once

#include <string_view>

#include "console/screen_grid.h"

namespace garland::testing {

// Fails the current test when the grid differs from the golden file `name`.
void expectGoldenScreen(const ScreenGrid& grid, std::string_view name);

}  // namespace garland::testing
