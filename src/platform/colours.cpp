/*
 * Turns text-mode colours into what ncurses needs to draw them. The constructor picks one depth
 * from the terminal's limits, and the later answers depend on it: the colour numbers, the pair
 * numbers and whether bold stands in for brightness. install() defines the same pairs that
 * pairOf() hands out, because both number them through pairNumber().
 */
#include "platform/colours.h"

#include <array>

namespace garland {

namespace {

constexpr std::array<int, 16> kPalette = {16,  19, 34, 37, 124, 127, 130, 248,
                                          240, 63, 83, 87, 203, 207, 227, 231};
// The pair that is pair 0: light grey on black, the console's starting colours.
constexpr int kDefaultForeground = 7;

}  // namespace

int paletteEntry(int c) {
  return kPalette[static_cast<std::size_t>(c & 15)];
}

// The pair limits are 8 backgrounds times 16 or 8 foregrounds, so a terminal with 256 colours but
// only 64 pairs gets kAnsi8.
ColourScheme::ColourScheme(int colours, int pairs) {
  if (colours >= 256 && pairs >= 128) {
    depth_ = Depth::kPalette256;
  } else if (colours >= 16 && pairs >= 128) {
    depth_ = Depth::kAnsi16;
  } else if (colours >= 8 && pairs >= 64) {
    depth_ = Depth::kAnsi8;
  } else {
    depth_ = Depth::kNone;
  }
}

int ColourScheme::pairCount() const {
  return depth_ == Depth::kNone ? 1 : 8 * foregroundsPerBackground();
}

int ColourScheme::foregroundColour(int c) const {
  c &= 15;
  switch (depth_) {
    case Depth::kPalette256:
      return paletteEntry(c);
    case Depth::kAnsi16:
      return ansiIndex(c);
    case Depth::kAnsi8:
      return ansiIndex(c & 7);
    case Depth::kNone:
      break;
  }
  return -1;
}

int ColourScheme::backgroundColour(int c) const {
  c &= 7;
  switch (depth_) {
    case Depth::kPalette256:
      return paletteEntry(c);
    case Depth::kAnsi16:
    case Depth::kAnsi8:
      return ansiIndex(c);
    case Depth::kNone:
      break;
  }
  return -1;
}

short ColourScheme::pairNumber(int foreground, int background) const {
  if (depth_ == Depth::kNone) return 0;
  const int perBackground = foregroundsPerBackground();
  const int index = background * perBackground + foreground;
  // Light grey on black takes pair 0 so that the scheme fits terminals with
  // exactly 64 or 128 pairs; the pairs before it shift up by one.
  if (index == kDefaultForeground) return 0;
  // Index 6 becomes pair 7 while index 8 stays 8, so the gap left by index 7 closes and no two
  // combinations share a number.
  return static_cast<short>(index < kDefaultForeground ? index + 1 : index);
}

short ColourScheme::pairOf(Attribute a) const {
  const int fg = depth_ == Depth::kAnsi8 ? foregroundOf(a) & 7 : foregroundOf(a);
  return pairNumber(fg, backgroundOf(a));
}

attr_t ColourScheme::attributesOf(Attribute a) const {
  attr_t attrs = A_NORMAL;
  if (blinks(a)) attrs |= A_BLINK;
  // pairOf() drops bit 3 of the foreground at kAnsi8 and has a single pair at kNone, so bold has
  // to carry the brightness.
  if ((depth_ == Depth::kAnsi8 || depth_ == Depth::kNone) && foregroundOf(a) >= 8) attrs |= A_BOLD;
  return attrs;
}

void ColourScheme::install() const {
  if (depth_ == Depth::kNone) return;
  // Pair 0 gets its colours here and is skipped in the loop, since init_pair is for the pairs from
  // 1 up.
  assume_default_colors(foregroundColour(kDefaultForeground), backgroundColour(0));
  const int perBackground = foregroundsPerBackground();
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < perBackground; ++fg) {
      const short pair = pairNumber(fg, bg);
      if (pair != 0) {
        init_pair(pair, static_cast<short>(foregroundColour(fg)),
                  static_cast<short>(backgroundColour(bg)));
      }
    }
  }
}

}  // namespace garland
