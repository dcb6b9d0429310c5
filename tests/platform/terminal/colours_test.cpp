// Colour scheme: text-mode colours on 256-, 16- and 8-colour terminals.
#include "platform/terminal/colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <tuple>

#include "platform/terminal/terminfo_codes.h"

namespace garland {
namespace {

// Text mode keeps blue in bit 0 and red in bit 2, ANSI the other way round; green and the
// brightness bit stay put. So 1 becomes 4, 6 (110) becomes 3 (011) and 14 becomes 11. The swap is
// its own inverse, so the same function also leads back from ANSI.
TEST(ColoursTest, AnsiIndexSwapsRedAndBlue) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ansiIndex(c), expected[c]) << c;
}

TEST(ColoursTest, PaletteEntriesAreTheFixedOnes) {
  // Indexed by text-mode colour, not by ANSI number. The entries all lie at 16 or above, clear of
  // the first sixteen, which terminals let their users redefine.
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  const ColourScheme scheme(256, 65536);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(paletteEntry(c), expected[c]) << c;
    EXPECT_EQ(scheme.foregroundColour(c), expected[c]) << c;
    // A background has three bits, since the attribute's top bit is blink; there is no bright
    // background to check.
    if (c < 8) {
      EXPECT_EQ(scheme.backgroundColour(c), expected[c]) << c;
    }
  }
}

TEST(ColoursTest, DepthFollowsColoursAndPairs) {
  struct Case {
    int colours, pairs;
    ColourScheme::Depth depth;
  };
  // Sixteen foregrounds on eight backgrounds need 128 pairs, eight on eight need 64. So 256/128
  // just keeps the palette, 256/64 drops to eight colours despite its colour count, and 8/32 gets
  // no colour at all.
  const Case cases[] = {
      {256, 65536, ColourScheme::Depth::kPalette256},
      {256, 128, ColourScheme::Depth::kPalette256},
      {16, 256, ColourScheme::Depth::kAnsi16},
      {88, 7744, ColourScheme::Depth::kAnsi16},
      {8, 64, ColourScheme::Depth::kAnsi8},
      {256, 64, ColourScheme::Depth::kAnsi8},
      {8, 32, ColourScheme::Depth::kNone},
      {0, 0, ColourScheme::Depth::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourScheme(c.colours, c.pairs).depth(), c.depth) << c.colours << "/" << c.pairs;
  }
}

// Every foreground on every background is drawn apart from every other, on
// each depth (on eight colours, bright foregrounds differ by bold alone).
TEST(ColoursTest, EveryForegroundOnEveryBackgroundGetsAPenOfItsOwn) {
  for (const auto& [colours, pairs] : {std::pair{256, 128}, std::pair{16, 128}, std::pair{8, 64}}) {
    const ColourScheme scheme(colours, pairs);
    const std::array<Pen, 256> pens = penTable(scheme);
    // Bold is part of the key because on eight colours 6 and 14 share a foreground number. A
    // repeated pen is swallowed by the set and leaves it short of 8 x 16 = 128.
    std::set<std::tuple<int, int, bool>> seen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const Pen& pen = pens[makeAttribute(fg, bg)];
        EXPECT_GE(pen.foreground, 0) << colours;
        EXPECT_LT(pen.foreground, colours) << colours;
        EXPECT_GE(pen.background, 0) << colours;
        EXPECT_LT(pen.background, colours) << colours;
        EXPECT_FALSE(pen.blink);
        seen.insert({pen.foreground, pen.background, pen.bold});
      }
    }
    EXPECT_EQ(seen.size(), 128u) << colours;
  }
}

TEST(ColoursTest, BrightForegroundsOnEightColoursAreBold) {
  const ColourScheme eight(8, 64);
  EXPECT_EQ(eight.foregroundColour(14), eight.foregroundColour(6));
  EXPECT_EQ(eight.attributesOf(makeAttribute(14, 4)), A_BOLD);
  EXPECT_EQ(eight.attributesOf(makeAttribute(6, 4)), A_NORMAL);
  EXPECT_EQ(eight.foregroundColour(14), 3);  // brown/yellow is ANSI 3

  // With sixteen colours the brightness sits in the number itself (14 gives 11, 6 gives 3), so
  // bold must stay off.
  const ColourScheme sixteen(16, 256);
  EXPECT_NE(sixteen.foregroundColour(14), sixteen.foregroundColour(6));
  EXPECT_EQ(sixteen.attributesOf(makeAttribute(14, 4)), A_NORMAL);
  EXPECT_EQ(sixteen.foregroundColour(14), 11);
  EXPECT_EQ(sixteen.foregroundColour(1), 4);  // blue
  EXPECT_EQ(sixteen.backgroundColour(4), 1);  // red
}

TEST(ColoursTest, BlinkIsABlinkAttribute) {
  // 0/0 is the case without colour: blinking has to survive there too.
  for (const auto& [colours, pairs] : {std::pair{256, 128}, std::pair{8, 64}, std::pair{0, 0}}) {
    const ColourScheme scheme(colours, pairs);
    EXPECT_TRUE(scheme.attributesOf(makeAttribute(4, 7, true)) & A_BLINK) << colours;
    EXPECT_FALSE(scheme.attributesOf(makeAttribute(4, 7)) & A_BLINK) << colours;
    const std::array<Pen, 256> pens = penTable(scheme);
    const Pen blinking = pens[makeAttribute(4, 7, true)];
    const Pen steady = pens[makeAttribute(4, 7)];
    // The blink bit must not leak into the background, turning 7 into 15.
    EXPECT_EQ(blinking.foreground, steady.foreground) << colours;
    EXPECT_EQ(blinking.background, steady.background) << colours;
    EXPECT_TRUE(blinking.blink) << colours;
  }
}

// On a real terminfo entry (a screen written to /dev/null), the scheme the
// terminal's colours and pairs give draws with colour numbers it has.
TEST(ColoursTest, ARealTerminalsEntryGetsColoursItHas) {
  for (const char* term : {"xterm-256color", "linux"}) {
    FILE* out = std::fopen("/dev/null", "w");
    FILE* in = std::fopen("/dev/null", "r");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    SCREEN* screen = newterm(term, out, in);
    // The skip returns from the whole test, so the streams are closed first and any later entry
    // goes untried.
    if (screen == nullptr) {
      std::fclose(out);
      std::fclose(in);
      GTEST_SKIP() << "no terminfo entry for " << term;
    }
    const int colours = terminfoNumber("colors");
    const ColourScheme scheme(colours, terminfoNumber("pairs"));
    EXPECT_NE(scheme.depth(), ColourScheme::Depth::kNone) << term;
    const std::array<Pen, 256> pens = penTable(scheme);
    // Covers the blinking half of the table too.
    for (std::size_t a = 0; a < pens.size(); ++a) {
      EXPECT_LT(pens[a].foreground, colours) << term << " attribute " << a;
      EXPECT_LT(pens[a].background, colours) << term << " attribute " << a;
    }
    // endwin may still write to the stream, so the files are closed last; delscreen leaves them
    // open.
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace garland
