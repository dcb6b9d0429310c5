// Screen: the system's only view of the text screen. It keeps the screen as
// a ScreenGrid with the character-cell rules of the PC text mode (pending
// wrap, fit rule, a text window whose bottom row never scrolls), writes
// texts and numbers, and hands the grid to the Terminal: before every wait
// for a key (see KeyboardBuffer) and otherwise at most about 60 times a
// second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "boundary/screen_grid.h"
#include "boundary/terminal.h"
#include "boundary/timer.h"

namespace garland {

// The arguments of a real-valued form: numbers, at least one of them a float
// or a double. Two whole numbers take the whole-number form.
template <class A, class B>
concept RealArguments = std::is_arithmetic_v<A> && std::is_arithmetic_v<B> &&
    (std::is_floating_point_v<A> || std::is_floating_point_v<B>);

class Screen {
 public:
  // The shortest time between two presentations outside a wait.
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  Screen(Terminal& terminal, Timer& timer);

  // --- screen and cursor -------------------------------------------------
  // Positions, cursor shapes and colours come in two forms. The whole-number
  // forms serve the fixed layouts. The real forms serve values from data:
  // each argument is rounded half to even first. Both forms then check every
  // argument alike: outside -32768..32767 is an "Overflow", outside the
  // range of the call an "Illegal function call" (rows 1 to the screen's
  // rows, columns 1-80, shape lines 0-31, foreground 0-31, background 0-15).
  // A call with a float or a double among its arguments takes the real form.
  void setTextMode(double rows);
  void clearScreen();
  void moveCursor(int row, int column);
  template <class Row, class Column>
  requires RealArguments<Row, Column>
  void moveCursor(Row row, Column column) {
    moveCursorReal(static_cast<double>(row), static_cast<double>(column));
  }
  void moveToColumn(int column);
  void moveToColumn(double column);
  void hideCursor();
  // Shows the cursor where it stands, from scan line `firstLine` to
  // `lastLine` (line input shows it so while it waits).
  void showCursor(int firstLine, int lastLine);
  void setCursorShape(int firstLine, int lastLine);
  template <class First, class Last>
  requires RealArguments<First, Last>
  void setCursorShape(First firstLine, Last lastLine) {
    setCursorShapeReal(static_cast<double>(firstLine), static_cast<double>(lastLine));
  }
  void setColors(int foreground, int background);
  template <class Foreground, class Background>
  requires RealArguments<Foreground, Background>
  void setColors(Foreground foreground, Background background) {
    setColorsReal(static_cast<double>(foreground), static_cast<double>(background));
  }

  // --- text output ---------------------------------------------------------
  void print(std::string_view text);
  void printLine(std::string_view text);
  int charAt(double row, double column) const;
  // One character through the character output (pending wrap, line ends,
  // scrolling); codes 10 and 13 perform a line end.
  void putChar(std::uint8_t c);
  // A line end.
  void lineEnd();

  // --- number output -------------------------------------------------------
  void printNumber(float value);
  void printNumber(double value);
  void printNumberLine(float value);
  void printNumberLine(double value);
  void printField(std::string_view mask, double value);
  void printFieldLine(std::string_view mask, double value);

  // --- the terminal ----------------------------------------------------------
  // Whether the terminal is large enough to show the screen's rows; while it
  // is not, it shows a notice naming the size it needs.
  bool isShown();
  // The terminal's bell.
  void beep();

  // --- presentation ----------------------------------------------------------
  // Sends the grid to the terminal now, when anything changed since the last time.
  void present();
  // Sends the grid when it changed and the last presentation is older than
  // kFrameInterval.
  void presentIfDue();
  // For the end of a wait that began with a presentation: unless something
  // was drawn meanwhile, the display is as current as a presentation now
  // would make it, so the next one outside a wait is due a frame later. A
  // show's fragment thus goes out once, with its pause, not also in part at
  // the first key poll after the pause.
  void restartFrame();

  // --- state -----------------------------------------------------------------
  const ScreenGrid& grid() const { return grid_; }

  // Colours in force (foreground 0-31 as set, background 0-15 as set).
  int foreground() const { return foreground_; }
  int background() const { return background_; }

  // Cursor shapes (scan lines) for overtype and insert, as line input shows them.
  int overtypeFirst() const { return overtypeFirst_; }
  int overtypeLast() const { return overtypeLast_; }
  int insertFirst() const { return insertFirst_; }
  int insertLast() const { return insertLast_; }

 private:
  void moveCursorReal(double row, double column);
  void setCursorShapeReal(double firstLine, double lastLine);
  void setColorsReal(double foreground, double background);

  void writeText(std::string_view text, bool fitRule);
  Attribute currentAttribute() const;
  void markChanged() { changed_ = true; }

  Terminal& terminal_;
  Timer& timer_;
  ScreenGrid grid_{25};
  int foreground_ = 7;
  int background_ = 0;
  int overtypeFirst_ = 7, overtypeLast_ = 7;
  int insertFirst_ = 4, insertLast_ = 7;
  bool changed_ = true;
  Timer::TimePoint lastPresent_{};
};

}  // namespace garland
