// The screens through the real terminfo entries of the Linux console and of
// tmux: the bytes the presenter sends, read back by a model of the Linux
// console's (and tmux's) ECMA-48 decoding, give the cells of the golden
// screens, and every one of the 256 attributes and glyphs. The console has
// eight colours: bright foregrounds come out bold, blinking cells as SGR 5,
// and the glyphs as the console's fonts have them.
#include <curses.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp866.h"
#include "platform/terminal/colours.h"
#include "platform/terminal/console_font.h"
#include "platform/terminal/screen_presenter.h"
#include "platform/terminal/terminfo_codes.h"
#include "support/golden.h"

namespace garland {
namespace {

// One cell as the terminal shows it: the character, the text-mode colours.
struct ShownCell {
  char32_t ch = U' ';
  int foreground = 7;
  int background = 0;
  bool blink = false;
};

// The decoding of what the presenter sends, as the Linux console does it
// (SGR 30-37 and 40-47, bold making the foreground bright, blink, the
// deferred wrap, erasing in the background in force) and, with
// `palette256`, a 256-colour terminal that takes SGR 38;5 and 48;5. Shift
// Out (the graphics set instead of the Unicode glyphs), a scroll and an
// unknown control fail the test.
class ConsoleModel {
 public:
  ConsoleModel(int rows, bool palette256)
      : rows_(rows), palette256_(palette256), cells_(static_cast<std::size_t>(rows) * 80) {}

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (b == 0x0E) {
        ADD_FAILURE() << "Shift Out: the graphics set";
        ++i;
      } else if (b == 0x0F || b == 0x07) {
        ++i;
      } else if (b == '\r') {
        column_ = 1;
        ++i;
      } else if (b == '\n') {
        if (row_ == rows_) ADD_FAILURE() << "a line feed scrolls";
        row_ = std::min(row_ + 1, rows_);
        ++i;
      } else if (b < 0x20) {
        ADD_FAILURE() << "control " << static_cast<int>(b);
        ++i;
      } else {
        i = character(bytes, i);
      }
    }
  }

  // The screen in the notation of the golden files, after their first line.
  std::string goldenRows() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
      std::string text;
      std::string foreground;
      std::string background;
      for (int c = 1; c <= 80; ++c) {
        const ShownCell& cell = at(r, c);
        appendUtf8(text, cell.ch);
        foreground += kHex[cell.foreground & 15];
        background += kHex[(cell.background & 7) | (cell.blink ? 8 : 0)];
      }
      out.append(text).append("\n").append(foreground).append("\n");
      out.append(background).append("\n");
    }
    return out;
  }

 private:
  ShownCell& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }
  const ShownCell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }

  // A text-mode colour from an ANSI index 0-15 or a 256-colour entry.
  int textModeColour(int colour) const {
    if (colour < 16) return ansiIndex(colour);
    for (int c = 0; c < 16; ++c) {
      if (paletteEntry(c) == colour) return c;
    }
    ADD_FAILURE() << "palette entry " << colour << " is none of the sixteen";
    return 0;
  }

  std::size_t character(std::string_view b, std::size_t i) {
    const auto lead = static_cast<unsigned char>(b[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length && i + k < b.size(); ++k) {
      ch = ch << 6U | (static_cast<unsigned char>(b[i + k]) & 0x3FU);
    }
    if (column_ > 80) {  // the deferred wrap
      if (row_ == rows_) ADD_FAILURE() << "the last row wraps";
      column_ = 1;
      row_ = std::min(row_ + 1, rows_);
    }
    ShownCell& cell = at(row_, column_);
    cell.ch = ch;
    cell.foreground = textModeColour(bold_ && foreground_ < 8 ? foreground_ + 8 : foreground_);
    cell.background = textModeColour(background_);
    cell.blink = blink_;
    ++column_;
    return i + length;
  }

  std::size_t escape(std::string_view b, std::size_t i) {
    if (i >= b.size()) return i;
    const char c = b[i];
    if (c == '(' || c == ')') return i + 2;  // G0 / G1 designations
    if (c == '=' || c == '>') return i + 1;  // keypad modes
    if (c != '[') {
      ADD_FAILURE() << "ESC " << c;
      return i + 1;
    }
    ++i;
    const bool privateMode = i < b.size() && b[i] == '?';
    if (privateMode) ++i;
    std::vector<int> params{0};
    while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) {
      if (b[i] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (b[i] - '0');
      }
      ++i;
    }
    if (i >= b.size()) return i;
    const char final = b[i++];
    if (privateMode) return i;  // cursor visibility and shape, modes
    control(final, params);
    return i;
  }

  void control(char final, const std::vector<int>& p) {
    const auto param = [&](std::size_t k, int otherwise) {
      return k < p.size() && p[k] != 0 ? p[k] : otherwise;
    };
    switch (final) {
      case 'H':
        row_ = std::min(param(0, 1), rows_);
        column_ = std::min(param(1, 1), 80);
        break;
      case 'C':
        column_ = std::min(column_ + param(0, 1), 80);
        break;
      case 'J':
        if (p[0] != 0) ADD_FAILURE() << "ED " << p[0];
        for (int r = row_; r <= rows_; ++r) {
          for (int c = r == row_ ? column_ : 1; c <= 80; ++c) {
            at(r, c) = ShownCell{U' ', 7, textModeColour(background_), false};
          }
        }
        break;
      case 'm':
        sgr(p);
        break;
      case 'r':  // the scrolling region, the whole screen
      case 'h':  // modes (the cursor's, insert mode)
      case 'l':
      case 't':  // a window size request
        break;
      default:
        ADD_FAILURE() << "CSI " << final;
    }
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int n = p[k];
      if (n == 0) {
        foreground_ = 7;
        background_ = 0;
        bold_ = blink_ = false;
      } else if (n == 1) {
        bold_ = true;
      } else if (n == 5) {
        blink_ = true;
      } else if (n >= 30 && n <= 37) {
        foreground_ = n - 30;
      } else if (n == 39) {
        foreground_ = 7;
      } else if (n >= 40 && n <= 47) {
        background_ = n - 40;
      } else if (n == 49) {
        background_ = 0;
      } else if ((n == 38 || n == 48) && palette256_ && k + 2 < p.size() && p[k + 1] == 5) {
        (n == 38 ? foreground_ : background_) = p[k + 2];
        k += 2;
      } else {
        ADD_FAILURE() << "SGR " << n;
      }
    }
  }

  int rows_;
  bool palette256_;
  std::vector<ShownCell> cells_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool bold_ = false;
  bool blink_ = false;
};

// The terminfo entry of `term` in force for the test's life (the screen
// writes to /dev/null).
class TerminfoEntry {
 public:
  explicit TerminfoEntry(const char* term)
      : out_(std::fopen("/dev/null", "w")), in_(std::fopen("/dev/null", "r")) {
    if (out_ != nullptr && in_ != nullptr) screen_ = newterm(term, out_, in_);
  }
  ~TerminfoEntry() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
  }
  TerminfoEntry(const TerminfoEntry&) = delete;
  TerminfoEntry& operator=(const TerminfoEntry&) = delete;
  bool found() const { return screen_ != nullptr; }

 private:
  FILE* out_;
  FILE* in_;
  SCREEN* screen_ = nullptr;
};

// What the presenter sends for `grid` on the terminal of the entry in force,
// in `glyphs`, from a fresh start to its end.
std::string presentedBytes(const ScreenGrid& grid, const GlyphTable& glyphs) {
  const TerminfoCodes codes;
  DisplayCodes display = codes.display();
  display.glyphs = glyphs;
  const ColourScheme colours = has_colors()
                                   ? ColourScheme(terminfoNumber("colors"), terminfoNumber("pairs"))
                                   : ColourScheme(0, 0);
  std::mutex mutex;
  std::string sent;
  {
    ScreenPresenter presenter(
        codes, penTable(colours), codes.lastCellScrolls(), display,
        [&](std::string_view bytes) {
          const std::scoped_lock lock(mutex);
          sent += bytes;
        },
        grid.rows(), ScreenGrid::kColumns);
    presenter.present(grid);
    presenter.finish();
  }
  return sent;
}

// Every attribute once and every glyph once, on 25 rows.
ScreenGrid everyAttributeAndGlyph() {
  ScreenGrid grid(25);
  for (int i = 0; i < 256; ++i) {
    grid.at(1 + i / 80, 1 + i % 80) = Cell{' ', static_cast<Attribute>(i)};
    grid.at(5 + i / 80, 1 + i % 80) = Cell{static_cast<std::uint8_t>(i), makeAttribute(7, 0)};
  }
  return grid;
}

// The golden notation of `grid`'s rows, with the console's stand-ins where
// its glyphs are sent (its font's map unknown).
std::string expectedRows(const ScreenGrid& grid, bool console) {
  std::string text = testing::goldenScreenText(grid);
  text = text.substr(text.find('\n') + 1);
  if (!console) return text;
  for (const auto& [from, to] : {std::pair{"►", "▶"}, std::pair{"◄", "◀"}, std::pair{"♂", "?"},
                                 std::pair{"♀", "?"}, std::pair{"\u2007", " "}}) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::string_view(from).size(), to);
    }
  }
  return text;
}

void expectSameRows(const std::string& expected, const std::string& shown, const char* what) {
  std::istringstream want(expected);
  std::istringstream got(shown);
  static constexpr const char* kKind[] = {"text", "foreground", "background"};
  int line = 0;
  for (std::string a, b; std::getline(want, a);) {
    std::getline(got, b);
    EXPECT_EQ(a, b) << what << ", row " << line / 3 + 1 << ", " << kKind[line % 3];
    ++line;
  }
}

struct TerminalCase {
  const char* term;
  bool palette256;
  bool consoleGlyphs;
};

// The glyphs the program sends on the terminal: on the console, as without
// a font map to read (a pty).
GlyphTable glyphsFor(const TerminalCase& t) {
  return t.consoleGlyphs ? consoleGlyphs({}) : unicodeGlyphs();
}

void PrintTo(const TerminalCase& t, std::ostream* out) {
  *out << t.term;
}

class LinuxConsoleTest : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(LinuxConsoleTest, GoldenScreensShowTheirCells) {
  const TerminalCase& t = GetParam();
  const TerminfoEntry entry(t.term);
  if (!entry.found()) GTEST_SKIP() << "no terminfo entry for " << t.term;
  for (const char* name : {"main_screen_stopped", "exit_confirmation", "port_dialog", "editor",
                           "editor_edit_dialog", "editor_delete_question"}) {
    const ScreenGrid grid = testing::goldenScreenGrid(name);
    ASSERT_GE(grid.rows(), 25) << "no golden screen " << name;
    ConsoleModel console(grid.rows(), t.palette256);
    console.feed(presentedBytes(grid, glyphsFor(t)));
    expectSameRows(expectedRows(grid, t.consoleGlyphs), console.goldenRows(), name);
  }
}

TEST_P(LinuxConsoleTest, EveryAttributeAndGlyphShows) {
  const TerminalCase& t = GetParam();
  const TerminfoEntry entry(t.term);
  if (!entry.found()) GTEST_SKIP() << "no terminfo entry for " << t.term;
  const ScreenGrid grid = everyAttributeAndGlyph();
  ConsoleModel console(grid.rows(), t.palette256);
  console.feed(presentedBytes(grid, glyphsFor(t)));
  expectSameRows(expectedRows(grid, t.consoleGlyphs), console.goldenRows(), t.term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LinuxConsoleTest,
                         ::testing::Values(TerminalCase{"linux", false, true},
                                           TerminalCase{"tmux-256color", true, false}),
                         [](const ::testing::TestParamInfo<TerminalCase>& terminal) {
                           return std::string(terminal.param.palette256 ? "tmux256" : "linux");
                         });

// The colours that the eight-colour console gets wrong most easily, as the
// bytes it is sent: dark grey and yellow are bold black and bold brown,
// brown itself is not bold, bright white is bold white.
TEST(LinuxConsoleColours, BrightColoursAreBoldOnEightColours) {
  const TerminfoEntry entry("linux");
  if (!entry.found()) GTEST_SKIP() << "no terminfo entry for linux";
  EXPECT_EQ(terminfoNumber("colors"), 8);
  const std::array<Pen, 256> pens =
      penTable(ColourScheme(terminfoNumber("colors"), terminfoNumber("pairs")));
  const TerminfoCodes codes;
  const struct {
    int colour;
    std::string sgr;
    bool bold;
  } cases[] = {{8, "\033[30m", true},  {14, "\033[33m", true}, {6, "\033[33m", false},
               {15, "\033[37m", true}, {7, "\033[37m", false}, {9, "\033[34m", true},
               {12, "\033[31m", true}, {1, "\033[34m", false}};
  for (const auto& c : cases) {
    const Pen& pen = pens[makeAttribute(c.colour, 0)];
    EXPECT_EQ(codes.foreground(pen.foreground), c.sgr) << "colour " << c.colour;
    EXPECT_EQ(pen.bold, c.bold) << "colour " << c.colour;
  }
  EXPECT_EQ(codes.bold(), "\033[1m");
  EXPECT_EQ(codes.blink(), "\033[5m");
}

// ♂ and ♀, characters of no width on the console, go to their font
// positions (direct font access) when the font's map has them.
TEST(ConsoleFontTest, SignsOfNoWidthGoToTheirFontPositions) {
  const std::string male = "\uF00B";
  const std::string high = "\uF12C";  // position 300 of a 512-glyph font
  const GlyphTable mapped = consoleGlyphs({{U'\u2642', 11}, {U'\u2640', 300}, {U'A', 65}});
  EXPECT_EQ(mapped[0x0B], male);
  EXPECT_EQ(mapped[0x0C], high);
  const GlyphTable unmapped = consoleGlyphs({{U'\u2642', 512}, {U'A', 65}});
  EXPECT_EQ(unmapped[0x0B], "?") << "no position of a console font";
  EXPECT_EQ(unmapped[0x0C], "?");
  for (int c = 0; c < 256; ++c) {
    if (c == 0x00 || c == 0x0B || c == 0x0C || c == 0x10 || c == 0x11) continue;
    EXPECT_EQ(mapped[static_cast<std::size_t>(c)], glyphBytes(static_cast<std::uint8_t>(c))) << c;
  }
  EXPECT_TRUE(consoleFontMap(-1).empty());
}

TEST(LinuxConsoleColours, ConsoleTerminalNames) {
  EXPECT_TRUE(isLinuxConsole("linux"));
  EXPECT_TRUE(isLinuxConsole("linux-16color"));
  EXPECT_FALSE(isLinuxConsole("linuxish"));
  EXPECT_FALSE(isLinuxConsole("xterm-256color"));
  EXPECT_FALSE(isLinuxConsole("tmux-256color"));
}

}  // namespace
}  // namespace garland
