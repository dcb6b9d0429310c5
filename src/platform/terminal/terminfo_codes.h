// TerminfoCodes: the control strings CellOutput and the ScreenPresenter
// send, from the terminfo entry of the terminal ncurses was set up on, and
// the pens the colour scheme gives the 256 cell attributes. Every string is
// worked out when it is made, so that the presenter's thread never calls
// into ncurses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/cell_output.h"
#include "platform/terminal/colours.h"
#include "platform/terminal/screen_presenter.h"

namespace garland {

// A terminfo string without its padding delays ("$<5>", "$<2*/>"),
// ready to be written as it is.
std::string withoutPadding(std::string_view capability);

// The expansion of a parameterised terminfo string with the parameters
// `a` and `b`, worked out here, without the curses library, for a string
// made of plain text, "%%", "%i" (both parameters one up), "%p1" or "%p2"
// and "%d" alone (the form of the cursor moves of ANSI terminals); none for
// a string that uses anything else.
std::optional<std::string> expandPlain(std::string_view format, int a, int b = 0);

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
  // Everything else the presenter sends.
  const DisplayCodes& display() const { return display_; }

  // Automatic margins without the deferred wrap: writing the bottom-right
  // cell scrolls the screen.
  bool lastCellScrolls() const { return lastCellScrolls_; }

 private:
  // The cursor moves of every cell a screen has, and the steps right along a row.
  static constexpr int kMaxRows = 43;
  std::string cup_;
  std::vector<std::string> moves_;  // row-major, kMaxRows x 81
  std::array<std::string, 81> rights_;
  std::string reset_;
  std::string blink_;
  std::string bold_;
  DisplayCodes display_;
  std::array<std::string, 256> foregrounds_;
  std::array<std::string, 256> backgrounds_;
  bool lastCellScrolls_ = false;
};

// The terminfo name is one of the Linux console's ("linux", "linux-16color", ...).
bool isLinuxConsole(std::string_view terminalName);

// A string capability of the current terminal's terminfo entry, empty when
// the terminal has none.
std::string terminfoString(const char* name);
// A number capability of it (the colours, the colour pairs), 0 when it has none.
int terminfoNumber(const char* name);

// The pen of every cell attribute under `colours`.
std::array<Pen, 256> penTable(const ColourScheme& colours);

}  // namespace garland
