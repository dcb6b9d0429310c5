// Colour scheme: text-mode colours on 256-, 16- and 8-colour terminals.
#include "platform/colours.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace garland {
namespace {

// Checks the mapping from text-mode colours and attributes to terminal colours, first as pure
// calculation and then on a real ncurses screen. A ColourScheme built from the terminal's colour
// and pair counts settles on a depth, and that depth decides which colour numbers, pair numbers
// and extra attributes it hands out. The last test installs a scheme and reads the pairs back from
// ncurses to compare them with what the scheme says.
TEST(ColoursTest, AnsiIndexSwapsRedAndBlue) {
  // Bits 0 and 2 change places while the green and brightness bits stay: 1 becomes 4, 6 (110)
  // becomes 3 (011), and 14 (1110) becomes 11 (1011).
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(ansiIndex(c), expected[c]) << c;
}

TEST(ColoursTest, PaletteEntriesAreTheFixedOnes) {
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  const ColourScheme scheme(256, 65536);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(paletteEntry(c), expected[c]) << c;
    EXPECT_EQ(scheme.foregroundColour(c), expected[c]) << c;
    // Backgrounds run from 0 to 7, foregrounds from 0 to 15.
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
  // Both counts matter. Sixteen foregrounds on eight backgrounds need 16 * 8 = 128 pairs, so 256
  // colours with 64 pairs drop to kAnsi8, which needs 8 * 8 = 64. With 32 pairs even that does not
  // fit, and the depth is kNone. 88 colours are treated as 16.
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

// Every foreground on every background gets a pair of its own colours, within
// the pairs the terminal has (the Linux console has exactly 64).
TEST(ColoursTest, PairsAreDistinctAndFitTheTerminal) {
  for (const auto& [colours, pairs] : {std::pair{256, 128}, std::pair{16, 128}, std::pair{8, 64}}) {
    const ColourScheme scheme(colours, pairs);
    ASSERT_LE(scheme.pairCount(), pairs);
    std::set<short> used;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const short pair = scheme.pairOf(makeAttribute(fg, bg));
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, scheme.pairCount());
        used.insert(pair);
      }
    }
    // With the range checks above, this equality means the pair numbers run from 0 to pairCount()
    // - 1 without gaps.
    EXPECT_EQ(static_cast<int>(used.size()), scheme.pairCount()) << colours;
    EXPECT_EQ(scheme.pairOf(makeAttribute(7, 0)), 0) << "light grey on black is the default pair";
  }
}

TEST(ColoursTest, BrightForegroundsOnEightColoursAreBold) {
  const ColourScheme eight(8, 64);
  // With eight colours, 14 and 6 differ by the brightness bit alone, so they share a pair and
  // A_BOLD carries the difference. With sixteen, the pair itself tells them apart and no bold is
  // added.
  EXPECT_EQ(eight.pairOf(makeAttribute(14, 4)), eight.pairOf(makeAttribute(6, 4)));
  EXPECT_EQ(eight.attributesOf(makeAttribute(14, 4)), A_BOLD);
  EXPECT_EQ(eight.attributesOf(makeAttribute(6, 4)), A_NORMAL);
  EXPECT_EQ(eight.foregroundColour(14), 3);  // brown/yellow is ANSI 3

  const ColourScheme sixteen(16, 256);
  EXPECT_NE(sixteen.pairOf(makeAttribute(14, 4)), sixteen.pairOf(makeAttribute(6, 4)));
  EXPECT_EQ(sixteen.attributesOf(makeAttribute(14, 4)), A_NORMAL);
  EXPECT_EQ(sixteen.foregroundColour(14), 11);
  EXPECT_EQ(sixteen.foregroundColour(1), 4);  // blue
  EXPECT_EQ(sixteen.backgroundColour(4), 1);  // red
}

TEST(ColoursTest, BlinkIsABlinkAttribute) {
  for (const auto& [colours, pairs] : {std::pair{256, 128}, std::pair{8, 64}, std::pair{0, 0}}) {
    const ColourScheme scheme(colours, pairs);
    EXPECT_TRUE(scheme.attributesOf(makeAttribute(4, 7, true)) & A_BLINK) << colours;
    EXPECT_FALSE(scheme.attributesOf(makeAttribute(4, 7)) & A_BLINK) << colours;
    // Blink travels as an attribute even without colours (0/0), so it must not change the pair
    // chosen.
    EXPECT_EQ(scheme.pairOf(makeAttribute(4, 7, true)), scheme.pairOf(makeAttribute(4, 7)));
  }
}

// install() on a real ncurses screen (written to /dev/null): each pair holds
// the colours the scheme gives its attribute.
TEST(ColoursTest, InstallDefinesEveryPair) {
  for (const char* term : {"xterm-256color", "linux"}) {
    FILE* out = std::fopen("/dev/null", "w");
    FILE* in = std::fopen("/dev/null", "r");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
      // GTEST_SKIP returns from the test, so both streams are closed first.
      std::fclose(out);
      std::fclose(in);
      GTEST_SKIP() << "no terminfo entry for " << term;
    }
    // ncurses sets COLORS and COLOR_PAIRS in start_color(), so it has to run before the scheme is
    // built from them.
    start_color();
    const ColourScheme scheme(COLORS, COLOR_PAIRS);
    scheme.install();
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const Attribute a = makeAttribute(fg, bg);
        const short pair = scheme.pairOf(a);
        if (pair == 0) continue;  // the default pair, set by assume_default_colors
        short f = -1, b = -1;
        ASSERT_EQ(pair_content(pair, &f, &b), OK) << term << " pair " << pair;
        // On eight colours a bright foreground shares the pair of its dark twin, so the expected
        // colour is looked up from the low three bits: 14 & 7 = 6.
        const int darkForeground = scheme.depth() == ColourScheme::Depth::kAnsi8 ? fg & 7 : fg;
        EXPECT_EQ(f, scheme.foregroundColour(darkForeground))
            << term << " fg " << fg << " bg " << bg;
        EXPECT_EQ(b, scheme.backgroundColour(bg)) << term << " fg " << fg << " bg " << bg;
      }
    }
    // The streams are closed last because the screen still uses them until endwin() and
    // delscreen() are done.
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace garland
