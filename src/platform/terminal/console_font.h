// ConsoleFont: the glyphs of CP866 as the Linux console shows them. Its
// fonts (console-setup's, with their Unicode tables) draw ► and ◄ under the
// code points of ▶ and ◀ only and have no figure space for the blank of
// code 0. The console takes ♂ and ♀ (U+2642, U+2640) for characters of no
// width, which would shift the rest of the row: they go to the font
// position of their glyph directly (U+F000 plus the position, the
// console's direct font access), as the loaded font's Unicode map gives
// it, or as a question mark where the map cannot be read.
#pragma once

#include <vector>

#include "platform/terminal/cell_output.h"

namespace garland {

// One entry of a console font's Unicode map.
struct FontMapEntry {
  char32_t unicode = 0;
  int position = 0;
};

// The glyphs for a console whose font has the Unicode map `map` (empty: not known).
GlyphTable consoleGlyphs(const std::vector<FontMapEntry>& map);

// The Unicode map of the font loaded on the console `fd`; empty when `fd`
// is no virtual console or the map cannot be read.
std::vector<FontMapEntry> consoleFontMap(int fd);

}  // namespace garland
