// Colours: how the 16 text-mode colours (blue in bit 0, red in bit 2) and
// the 8 backgrounds reach a terminal. 256-colour terminals get fixed palette
// entries so the screen looks the same whatever the terminal's theme; 16- and
// 8-colour terminals get the ANSI colours (bright foregrounds through the
// indices 8-15, or bold where there are only 8). One colour pair per
// foreground and background; light grey on black is pair 0.
#pragma once

#include <curses.h>

#include "console/screen_grid.h"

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
  // Number of colour pairs the scheme uses (pair numbers 0 .. pairCount()-1).
  int pairCount() const;

  // The terminal colour numbers of a text-mode foreground 0-15 and background 0-7.
  int foregroundColour(int c) const;
  int backgroundColour(int c) const;

  // The pair and the video attributes (bold, blink) a cell attribute is drawn with.
  short pairOf(Attribute a) const;
  attr_t attributesOf(Attribute a) const;

  // Defines the colour pairs (after start_color).
  void install() const;

 private:
  int foregroundsPerBackground() const { return depth_ == Depth::kAnsi8 ? 8 : 16; }
  // The pair of a foreground and background as the scheme sees them.
  short pairNumber(int foreground, int background) const;

  Depth depth_;
};

}  // namespace garland
