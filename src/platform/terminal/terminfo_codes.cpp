/*
 * Turns the current terminal's terminfo entry into strings ready to send, and a colour scheme into
 * pens. The TerminfoCodes constructor does the lookups: terminfoString fetches a raw capability,
 * expand fills in its parameters, withoutPadding drops the delays, and the results land in tables
 * the const methods index afterwards. Curses must therefore be set up before an object is made. Of
 * those methods, moveTo alone can still reach the curses library, for a cell outside its table.
 * penTable stands apart and reads just the scheme.
 */
#include "platform/terminal/terminfo_codes.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace garland {

// A "$<" with no ">" after it is copied as plain text; "\a$<100>" becomes "\a".
std::string withoutPadding(std::string_view capability) {
  std::string out;
  std::size_t i = 0;
  while (i < capability.size()) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      const std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out += capability[i++];
  }
  return out;
}

namespace {

// An absent capability arrives as an empty format and stays empty. What tiparm returns lies in
// storage the library reuses, so it is copied before the next call.
std::string expand(const std::string& format, int a) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a);
  return s == nullptr ? std::string() : withoutPadding(s);
}

std::string expand(const std::string& format, int a, int b) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), a, b);
  return s == nullptr ? std::string() : withoutPadding(s);
}

// The cursor moves of the cells of a screen of `rows` rows, row-major, 81
// a row. Worked out here when the move is of the plain form (there are
// thousands of them, and tiparm parses the string afresh each time), as
// long as that gives what tiparm gives at the corners.
std::vector<std::string> cursorMoves(const std::string& cup, int rows) {
  std::vector<std::string> moves(static_cast<std::size_t>(rows) * 81);
  bool plain = true;
  // Columns count from 0 here, so 80 is the 81st. One disagreement sends the whole table through
  // tiparm. Unequal pairs such as 9 and 11 expose swapped parameters, which 0 and 0 cannot.
  for (const auto& [row, column] : {std::pair{0, 0}, std::pair{rows - 1, 80}, std::pair{9, 11}}) {
    const std::optional<std::string> ours = expandPlain(cup, row, column);
    plain = plain && ours && withoutPadding(*ours) == expand(cup, row, column);
  }
  std::size_t cell = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 81; ++column) {
      // The dereference needs no check: whether expandPlain succeeds depends on the format alone,
      // not on the numbers, and `plain` already records that it did.
      moves[cell++] =
          plain ? withoutPadding(*expandPlain(cup, row, column)) : expand(cup, row, column);
    }
  }
  return moves;
}

}  // namespace

// For "ESC[%i%p1%d;%p2%dH" with 4 and 9, "%i" makes the parameters 5 and 10, and each "%p" pushes
// one for the next "%d" to print: "ESC[5;10H".
std::optional<std::string> expandPlain(std::string_view format, int a, int b) {
  std::array<int, 2> parameters = {a, b};
  int pushed = 0;  // the stack holds at most one parameter
  bool full = false;
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (++i == format.size()) return std::nullopt;
    const char op = format[i];
    if (op == '%') {
      out += '%';
    } else if (op == 'i') {
      ++parameters[0];
      ++parameters[1];
    } else if (op == 'p' && i + 1 < format.size() &&
               (format[i + 1] == '1' || format[i + 1] == '2')) {
      if (full) return std::nullopt;
      pushed = parameters[format[++i] == '1' ? 0 : 1];
      full = true;
    } else if (op == 'd' && full) {
      // The longest int, -2147483648, takes 11 characters, so the conversion always fits.
      std::array<char, 16> digits{};
      out.append(digits.data(), std::to_chars(digits.begin(), digits.end(), pushed).ptr);
      full = false;
    } else {
      return std::nullopt;
    }
  }
  if (full) return std::nullopt;
  return out;
}

bool isLinuxConsole(std::string_view terminalName) {
  return terminalName == "linux" || terminalName.starts_with("linux-");
}

// tigetnum answers -1 for an absent number and -2 for a name that is no number; both become 0.
int terminfoNumber(const char* name) {
  const int n = tigetnum(name);
  return n > 0 ? n : 0;
}

// The string comes back raw, with padding and parameter codes still in it, for withoutPadding or
// expand to finish.
std::string terminfoString(const char* name) {
  const char* s = tigetstr(name);
  // The address -1 answers a name that is not a string capability.
  if (s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1) return {};
  return s;
}

TerminfoCodes::TerminfoCodes()
    : cup_(terminfoString("cup")),
      reset_(withoutPadding(terminfoString("sgr0")) + withoutPadding(terminfoString("op"))),
      blink_(withoutPadding(terminfoString("blink"))),
      bold_(withoutPadding(terminfoString("bold"))) {
  if (cup_.empty())
    throw std::runtime_error("the terminal type named by TERM cannot move the cursor");
  moves_ = cursorMoves(cup_, kMaxRows);
  const std::string cuf = terminfoString("cuf");
  // Index 0 stays empty, so right(0) yields nothing to send.
  for (int count = 1; count < 81; ++count) {
    rights_[static_cast<std::size_t>(count)] = expand(cuf, count);
  }

  display_.clear = withoutPadding(terminfoString("clear"));
  display_.hideCursor = withoutPadding(terminfoString("civis"));
  display_.showCursor = withoutPadding(terminfoString("cnorm"));
  display_.veryVisibleCursor = withoutPadding(terminfoString("cvvis"));
  const std::string shape = terminfoString("Ss");
  display_.underlineCursor = expand(shape, 4);
  display_.blockCursor = expand(shape, 2);
  display_.ownCursorShape = withoutPadding(terminfoString("Se"));
  // The two shapes are kept or dropped together, so the cursor is never switched to one with no
  // way to the other.
  if (display_.underlineCursor.empty() || display_.blockCursor.empty()) {
    display_.underlineCursor.clear();
    display_.blockCursor.clear();
  }
  display_.ringBell = withoutPadding(terminfoString("bel"));
  if (display_.ringBell.empty()) display_.ringBell = "\a";
  display_.keypadMode = withoutPadding(terminfoString("smkx"));
  display_.clearsInPen = tigetflag("bce") > 0;
  const std::string setaf = terminfoString("setaf");
  const std::string setab = terminfoString("setab");
  for (int c = 0; c < 256; ++c) {
    foregrounds_[static_cast<std::size_t>(c)] = expand(setaf, c);
    backgrounds_[static_cast<std::size_t>(c)] = expand(setab, c);
  }
  lastCellScrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
}

// Rows and columns count from 1 here and from 0 in `cup`. Cell (43, 81) is index 42 * 81 + 80 =
// 3482, the last of 3483.
std::string TerminfoCodes::moveTo(int row, int column) const {
  if (row >= 1 && row <= kMaxRows && column >= 1 && column <= 81) {
    return moves_[static_cast<std::size_t>((row - 1) * 81 + column - 1)];
  }
  return expand(cup_, row - 1, column - 1);
}

std::string TerminfoCodes::right(int count) const {
  return count >= 1 && count < 81 ? rights_[static_cast<std::size_t>(count)] : std::string();
}

// The -1 that penTable gives for "no colour" is out of range and yields an empty string.
std::string TerminfoCodes::foreground(int colour) const {
  return colour >= 0 && colour < 256 ? foregrounds_[static_cast<std::size_t>(colour)] : "";
}

std::string TerminfoCodes::background(int colour) const {
  return colour >= 0 && colour < 256 ? backgrounds_[static_cast<std::size_t>(colour)] : "";
}

std::array<Pen, 256> penTable(const ColourScheme& colours) {
  std::array<Pen, 256> pens{};
  const bool coloured = colours.depth() != ColourScheme::Depth::kNone;
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<Attribute>(a);
    const attr_t video = colours.attributesOf(attr);
    Pen& pen = pens[static_cast<std::size_t>(a)];
    // Without colour depth both colours are -1, while blink and bold still follow the scheme's
    // video attributes.
    pen.foreground = coloured ? colours.foregroundColour(foregroundOf(attr)) : -1;
    pen.background = coloured ? colours.backgroundColour(backgroundOf(attr)) : -1;
    pen.blink = (video & A_BLINK) != 0;
    pen.bold = (video & A_BOLD) != 0;
  }
  return pens;
}

}  // namespace garland
