// CellOutput: the bytes that bring a terminal from what it shows to a new
// ScreenGrid. Only the cells that changed are sent. They are sent colour by
// colour, so that each pen is set once, or row by row, whichever is
// shorter; of a pen only the parts that differ from the one in force go
// out; the cursor steps over short gaps by rewriting cells of the same pen
// or moving right. The control strings come from ControlCodes: terminfo in
// the program, plain tokens in the tests. The glyphs are UTF-8: the
// characters of CP866, or on the Linux console those of ConsoleFont.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "boundary/screen_grid.h"

namespace garland {

// How a cell attribute looks on the terminal: its colour numbers (-1: the
// terminal's own) and the video attributes.
struct Pen {
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool bold = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The UTF-8 bytes each CP866 character's glyph is sent as.
using GlyphTable = std::array<std::string, 256>;

// The Unicode characters of CP866's glyphs.
const GlyphTable& unicodeGlyphs();

class ControlCodes {
 public:
  virtual ~ControlCodes() = default;
  // Cursor to row and column, counted from 1.
  virtual std::string moveTo(int row, int column) const = 0;
  // Cursor `columns` to the right on its row; empty when the terminal cannot.
  virtual std::string right(int columns) const = 0;
  // Every video attribute off, the terminal's own colours.
  virtual std::string reset() const = 0;
  virtual std::string foreground(int colour) const = 0;
  virtual std::string background(int colour) const = 0;
  virtual std::string blink() const = 0;
  virtual std::string bold() const = 0;
};

class CellOutput {
 public:
  // `pens`: the pen of each of the 256 attributes. `lastCellScrolls`: the
  // terminal scrolls when the bottom-right cell is written (automatic
  // margins without the deferred wrap), so that cell is never written.
  CellOutput(const ControlCodes& codes, const std::array<Pen, 256>& pens, bool lastCellScrolls,
             GlyphTable glyphs = unicodeGlyphs());

  // Appends to `out` what brings the terminal from `front` (the cells it
  // shows, row by row) to `grid`, and makes `front` the grid's cells. With
  // `everything` every cell is sent (what the terminal shows is unknown).
  void update(const ScreenGrid& grid, std::vector<Cell>& front, bool everything, std::string& out);
  // Appends the move of the cursor to (row, column), nothing when it is there.
  void moveCursor(int row, int column, std::string& out);
  // Appends what puts the pen in force to `pen`.
  void setPen(const Pen& pen, std::string& out);
  // Someone else wrote to the terminal: pen and cursor position unknown.
  void forget();
  // Output of someone else left the cursor at (row, column) and the pen as it was.
  void cursorAt(int row, int column);

  const Pen& penOf(Attribute a) const { return pens_[a]; }

 private:
  struct State {
    bool penKnown = false;
    Pen pen;
    bool cursorKnown = false;  // false also in the pending wrap after column 80
    int row = 1;
    int column = 1;
  };

  void penTo(State& s, const Pen& pen, std::string& out) const;
  void cursorTo(State& s, const ScreenGrid& grid, int row, int column, std::string& out) const;
  std::string render(State& s, const ScreenGrid& grid, const std::vector<int>& order) const;

  const ControlCodes& codes_;
  GlyphTable glyphs_;
  std::array<Pen, 256> pens_;
  std::array<std::uint8_t, 256> penIds_{};  // attributes with equal pens share an id
  bool lastCellScrolls_;
  State state_;
};

// The UTF-8 bytes of a CP866 character's glyph.
std::string glyphBytes(std::uint8_t cp866);

}  // namespace garland
