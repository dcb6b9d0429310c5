/*
 * Settles on a colour depth once, from the terminal's colour and pair counts. The queries then
 * translate text-mode colours for that depth into a table entry, an ANSI index or -1 for the
 * terminal's own colour. Brightness the number cannot carry becomes bold.
 */
#include "platform/terminal/colours.h"

#include <array>

namespace garland {

namespace {

constexpr std::array<int, 16> kPalette = {16,  19, 34, 37, 124, 127, 130, 248,
                                          240, 63, 83, 87, 203, 207, 227, 231};

}  // namespace

int paletteEntry(int c) {
  return kPalette[static_cast<std::size_t>(c & 15)];
}

ColourScheme::ColourScheme(int colours, int pairs) {
  // Both counts must reach the limit: 256 colours with only 64 pairs fall through to kAnsi8.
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

attr_t ColourScheme::attributesOf(Attribute a) const {
  attr_t attrs = A_NORMAL;
  if (blinks(a)) attrs |= A_BLINK;
  // At kAnsi8 colour 12 goes out as ansiIndex(4) = 1, just like colour 4; bold tells them apart.
  if ((depth_ == Depth::kAnsi8 || depth_ == Depth::kNone) && foregroundOf(a) >= 8) attrs |= A_BOLD;
  return attrs;
}

}  // namespace garland
