// Terminfo strings as the presenter sends them: without their padding delays.
#include "platform/terminal/terminfo_codes.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace garland {
namespace {

TEST(TerminfoCodesTest, PaddingIsLeftOutOfCapabilities) {
  const std::pair<const char*, const char*> cases[] = {
      {"\033[m\017$<2>", "\033[m\017"},
      {"$<5*/>\033[?25h", "\033[?25h"},
      {"\033[?1049l\033[23;0;0t", "\033[?1049l\033[23;0;0t"},
      {"cost $5 <ok>", "cost $5 <ok>"},
      {"half $<3", "half $<3"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withoutPadding(in), out) << in;
}

struct PlainCase {
  const char* format = "";
  int a = 0;
  int b = 0;
  std::optional<std::string> expanded;
};

TEST(TerminfoCodesTest, PlainStringsAreExpandedWithoutTheLibrary) {
  const PlainCase cases[] = {
      {"\033[%i%p1%d;%p2%dH", 0, 0, "\033[1;1H"},
      {"\033[%i%p1%d;%p2%dH", 42, 80, "\033[43;81H"},
      {"\033[%i%p1%d;%p2%dH$<5>", 9, 11, "\033[10;12H$<5>"},
      {"\033[%p1%dC", 17, 0, "\033[17C"},
      {"%p2%d,%p1%d", 3, 4, "4,3"},
      {"100%%%p1%d", 7, 0, "100%7"},
      {"plain", 1, 2, "plain"},
      // Anything more is the library's to expand.
      {"\033Y%p1%' '%+%c%p2%' '%+%c", 1, 2, std::nullopt},
      {"%p1%p2%d%d", 1, 2, std::nullopt},
      {"%d", 1, 2, std::nullopt},
      {"%p1", 1, 2, std::nullopt},
      {"%p3%d", 1, 2, std::nullopt},
      {"\033[%p1%02dH", 1, 2, std::nullopt},
      {"trailing %", 1, 2, std::nullopt},
  };
  for (const PlainCase& c : cases)
    EXPECT_EQ(expandPlain(c.format, c.a, c.b), c.expanded) << c.format;
}

// On real terminfo entries (a screen written to /dev/null), every cursor
// move is the one the library gives, whether worked out here (the ANSI
// entries, vt100 with its padding) or by the library (vt52).
TEST(TerminfoCodesTest, CursorMovesAreTheLibrarys) {
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100", "vt52"}) {
    FILE* out = std::fopen("/dev/null", "w");
    FILE* in = std::fopen("/dev/null", "r");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
      std::fclose(out);
      std::fclose(in);
      GTEST_SKIP() << "no terminfo entry for " << term;
    }
    const std::string cup = terminfoString("cup");
    {
      const TerminfoCodes codes;
      for (int row = 1; row <= 43; ++row) {
        for (int column = 1; column <= 81; ++column) {
          ASSERT_EQ(codes.moveTo(row, column),
                    withoutPadding(tiparm(cup.c_str(), row - 1, column - 1)))
              << term << " " << row << "," << column;
        }
      }
    }
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
  }
}

}  // namespace
}  // namespace garland
