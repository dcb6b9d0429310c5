// TerminfoCodes: the control strings CellOutput sends, from the terminfo
// entry of the terminal ncurses was set up on, and the pens the colour
// scheme gives the 256 cell attributes.
#pragma once

#include <array>
#include <string>

#include "platform/cell_output.h"
#include "platform/colours.h"

namespace garland {

class TerminfoCodes final : public ControlCodes {
 public:
  // Reads the entry of the current terminal (after newterm); throws
  // std::runtime_error when the terminal cannot address the cursor.
  TerminfoCodes();

  std::string moveTo(int row, int column) const override;
  std::string right(int count) const override;
  std::string reset() const override { return reset_; }
  std::string foreground(int colour) const override;
  std::string background(int colour) const override;
  std::string blink() const override { return blink_; }
  std::string bold() const override { return bold_; }
  // Clears the whole screen (in the pen in force where the terminal erases
  // with the background colour).
  std::string clearScreen() const { return clear_; }

  // Automatic margins without the deferred wrap: writing the bottom-right
  // cell scrolls the screen.
  bool lastCellScrolls() const { return lastCellScrolls_; }

 private:
  std::string cup_;
  std::string cuf_;
  std::string reset_;
  std::string blink_;
  std::string bold_;
  std::string clear_;
  std::array<std::string, 256> foregrounds_;
  std::array<std::string, 256> backgrounds_;
  bool lastCellScrolls_ = false;
};

// A string capability of the current terminal's terminfo entry, empty when
// the terminal has none.
std::string terminfoString(const char* name);

// The pen of every cell attribute under `colours`.
std::array<Pen, 256> penTable(const ColourScheme& colours);

}  // namespace garland
