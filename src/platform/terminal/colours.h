// Colours: how the 16 text-mode colours (blue in bit 0, red in bit 2) and
// the 8 backgrounds reach a terminal. 256-colour terminals get fixed palette
// entries so the screen looks the same whatever the terminal's theme; 16- and
// 8-colour terminals get the ANSI colours (bright foregrounds through the
// indices 8-15, or bold where there are only 8). The presenter draws with
// these colour numbers directly (see penTable); no ncurses colour pair is
// ever defined.
#pragma once

#include <curses.h>

#include "boundary/screen_grid.h"

namespace garland {

// The ANSI colour index (red in bit 0) of a text-mode colour 0-15.
constexpr int ansiIndex(int c) {
  return (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
}

// The 256-colour palette entry (cube and grey ramp) nearest to a text-mode colour 0-15.
int paletteEntry(int c);

class ColourScheme {
 public:
  enum class Depth { kNone, kAnsi8, kAnsi16, kPalette256 };

  // For a terminal with `colours` colours and `pairs` colour pairs.
  ColourScheme(int colours, int pairs);

  Depth depth() const { return depth_; }

  // The terminal colour numbers of a text-mode foreground 0-15 and background 0-7.
  int foregroundColour(int c) const;
  int backgroundColour(int c) const;

  // The video attributes (bold, blink) a cell attribute is drawn with.
  attr_t attributesOf(Attribute a) const;

 private:
  Depth depth_;
};

}  // namespace garland
