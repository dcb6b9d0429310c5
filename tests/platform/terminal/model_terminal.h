// A small model terminal for the tests of the terminal's output. The control
// strings are short tokens it reads back:
//   ESC M row , column ;   ESC R n ;   ESC 0   ESC F n ;   ESC B n ;   ESC K   ESC D
// for the cells (TokenCodes), and for the rest of the presenter's output
// (tokenDisplayCodes): ESC C clears, ESC H / ESC S / ESC W hide, show and make
// very visible the cursor, ESC U / ESC X / ESC O shape it as an underline, a
// block or the terminal's own, ESC P sets the keypad mode, BEL rings. A
// resize request (ESC [ 8 ; rows ; columns t) is noted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/terminal/cell_output.h"
#include "platform/terminal/screen_presenter.h"

namespace garland::testing {

class TokenCodes final : public ControlCodes {
 public:
  std::string moveTo(int row, int column) const override {
    return "\033M" + std::to_string(row) + "," + std::to_string(column) + ";";
  }
  std::string right(int columns) const override { return "\033R" + std::to_string(columns) + ";"; }
  std::string reset() const override { return "\0330"; }
  std::string foreground(int colour) const override {
    return "\033F" + std::to_string(colour) + ";";
  }
  std::string background(int colour) const override {
    return "\033B" + std::to_string(colour) + ";";
  }
  std::string blink() const override { return "\033K"; }
  std::string bold() const override { return "\033D"; }
};

inline DisplayCodes tokenDisplayCodes() {
  DisplayCodes d;
  d.clear = "\033C";
  d.hideCursor = "\033H";
  d.showCursor = "\033S";
  d.veryVisibleCursor = "\033W";
  d.underlineCursor = "\033U";
  d.blockCursor = "\033X";
  d.ownCursorShape = "\033O";
  d.ringBell = "\007";
  d.keypadMode = "\033P";
  return d;
}

// Pens like a 256-colour terminal: every attribute its own colours.
inline std::array<Pen, 256> testPens() {
  std::array<Pen, 256> pens{};
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<Attribute>(a);
    pens[static_cast<std::size_t>(a)] =
        Pen{200 + foregroundOf(attr), 100 + backgroundOf(attr), blinks(attr), false};
  }
  return pens;
}

// A terminal with automatic margins and the deferred wrap (or, with
// `scrollsAtLastCell`, without it), counting anything that scrolls.
class ModelTerminal {
 public:
  ModelTerminal(int rows, bool scrollsAtLastCell)
      : rows_(rows),
        scrolls_(scrollsAtLastCell),
        glyphs_(static_cast<std::size_t>(rows) * 80, "?"),
        pens_(static_cast<std::size_t>(rows) * 80) {}

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\033') {
        i = control(bytes, i + 1);
        continue;
      }
      if (bytes[i] == '\007') {
        ++bells;
        ++i;
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
      put(bytes.substr(i, length));
      i += length;
    }
  }

  const std::string& glyph(int row, int column) const { return glyphs_[index(row, column)]; }
  const Pen& pen(int row, int column) const { return pens_[index(row, column)]; }
  // The glyphs of a row as one text.
  std::string text(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += glyph(row, c);
    return out;
  }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  int scrolled = 0;
  int glyphsWritten = 0;
  int bells = 0;
  int clears = 0;
  int keypadModes = 0;
  bool cursorShown = true;
  char cursorShape = 'O';  // U, X or O
  std::vector<std::string> resizeRequests;

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * 80 + column - 1);
  }
  int number(const std::string& b, std::size_t& i) const {
    int n = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') n = n * 10 + (b[i++] - '0');
    return n;
  }
  std::size_t control(const std::string& b, std::size_t i) {
    const char op = b[i++];
    switch (op) {
      case 'M':
        row_ = number(b, i);
        ++i;  // ,
        column_ = number(b, i);
        ++i;  // ;
        break;
      case 'R':
        column_ = std::min(column_ + number(b, i), 80);
        ++i;
        break;
      case '0':
        pen_ = Pen{};
        break;
      case 'F':
        pen_.foreground = number(b, i);
        ++i;
        break;
      case 'B':
        pen_.background = number(b, i);
        ++i;
        break;
      case 'K':
        pen_.blink = true;
        break;
      case 'D':
        pen_.bold = true;
        break;
      case 'C':
        ++clears;
        std::fill(glyphs_.begin(), glyphs_.end(), " ");
        std::fill(pens_.begin(), pens_.end(), pen_);
        row_ = column_ = 1;
        break;
      case 'H':
        cursorShown = false;
        break;
      case 'S':
      case 'W':
        cursorShown = true;
        break;
      case 'U':
      case 'X':
      case 'O':
        cursorShape = op;
        break;
      case 'P':
        ++keypadModes;
        break;
      case '[': {
        const std::size_t end = b.find('t', i);
        resizeRequests.push_back(b.substr(i, end - i));
        i = end + 1;
        break;
      }
      default:
        ADD_FAILURE() << "unknown control " << op;
    }
    return i;
  }
  void put(const std::string& glyph) {
    ++glyphsWritten;
    if (column_ > 80) {  // the deferred wrap
      column_ = 1;
      if (row_ == rows_) {
        ++scrolled;
      } else {
        ++row_;
      }
    }
    glyphs_[index(row_, column_)] = glyph;
    pens_[index(row_, column_)] = pen_;
    if (scrolls_ && row_ == rows_ && column_ == 80) ++scrolled;
    ++column_;
  }

  int rows_;
  bool scrolls_;
  std::vector<std::string> glyphs_;
  std::vector<Pen> pens_;
  int row_ = 1;
  int column_ = 1;
  Pen pen_;
};

}  // namespace garland::testing
