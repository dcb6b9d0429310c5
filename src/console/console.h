// Console: the system's only view of the text screen and the keyboard.
// It keeps the screen as a ScreenGrid with the character-cell rules of the
// PC text mode (pending wrap, fit rule, a text window whose bottom row never
// scrolls), writes numbers, reads typed lines, and writes the fatal error
// report. The grid goes to the Terminal before every wait and otherwise at
// most about 60 times a second.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/screen_grid.h"
#include "console/terminal.h"
#include "core/fatal_error.h"
#include "core/key_code.h"
#include "core/timer.h"

namespace garland {

// The arguments of a real-valued form: numbers, at least one of them a float
// or a double. Two whole numbers take the whole-number form.
template <class A, class B>
concept RealArguments = std::is_arithmetic_v<A> && std::is_arithmetic_v<B> &&
    (std::is_floating_point_v<A> || std::is_floating_point_v<B>);

class Console {
 public:
  // The shortest time between two presentations outside a wait.
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  Console(Terminal& terminal, Timer& timer);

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
  int cursorRow() const;

  // --- number output -------------------------------------------------------
  void printNumber(float value);
  void printNumber(double value);
  void printNumberLine(float value);
  void printNumberLine(double value);
  void printField(std::string_view mask, double value);
  void printFieldLine(std::string_view mask, double value);

  // --- keyboard --------------------------------------------------------------
  // The keyboard buffer holds at most this many keys; keys typed while it is
  // full are dropped.
  static constexpr std::size_t kKeyboardBuffer = 15;
  // The oldest waiting key, or an empty KeyCode at once. Every poll first
  // takes all the terminal has into the keyboard buffer. While the terminal
  // cannot show the screen (isShown), keys wait in the buffer, unless a
  // screen named keys for the size notice (setSizeNoticeKeys).
  KeyCode pollKey();
  // Whether `key` is among the keys typed and not yet read. It looks without
  // taking: every key stays waiting, in the order typed. False while the
  // terminal cannot show the screen.
  bool isKeyWaiting(KeyCode key);
  // Used by key loops after an empty poll: brings the display up to date and
  // blocks until a key may be waiting.
  void waitForInput();
  // As waitForInput, for at most `longest`.
  void waitForInput(Timer::Duration longest);
  // As waitForInput, until `deadline` at the latest.
  void waitForInputUntil(Timer::TimePoint deadline);
  // The console beep.
  void beep();
  // The keys in the keyboard buffer now.
  std::size_t keysWaiting() const { return keyboard_.size(); }

  // Whether the terminal is large enough to show the screen's rows; while it
  // is not, it shows a notice naming the size it needs.
  bool isShown();
  // The keys that work while that notice shows, and `text`, the line of the
  // notice that names them: while the terminal cannot show the screen, these
  // keys are read as usual and every other key typed is dropped. With none
  // (as at the start), keys typed meanwhile wait until the screen shows.
  void setSizeNoticeKeys(std::string_view text, std::vector<KeyCode> keys);

  // --- line input ------------------------------------------------------------
  // A line typed after `prompt`, accepted as a text or a number; an
  // unacceptable line is answered with "Redo from start" and asked again.
  std::string inputText(std::string_view prompt);
  float inputNumber(std::string_view prompt);

  // --- failures ---------------------------------------------------------------
  // Raises a fatal error; the report is written once at the top of the program.
  [[noreturn]] void fatalError(std::string_view message,
                               std::source_location where = std::source_location::current());
  // Writes the error report for `error` and waits for one key.
  void fatalErrorReport(const FatalError& error);
  // The tail of the report after Ctrl+C in a line input ("*Break*" is
  // already written): a line end, "Hit any key to return to system", the
  // short pause, flushed keys, one key, a line end.
  void breakReport();

  // --- presentation -------------------------------------------------------------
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

  const ScreenGrid& grid() const { return grid_; }

  // Colours in force (foreground 0-31 as set, background 0-15 as set).
  int foreground() const { return foreground_; }
  int background() const { return background_; }

  // The cursor state of the console's output (column 81 = pending wrap).
  int cursorColumn() const { return grid_.cursor.column; }

  // Cursor shapes (scan lines) for overtype and insert, as line input shows them.
  int overtypeFirst() const { return overtypeFirst_; }
  int overtypeLast() const { return overtypeLast_; }
  int insertFirst() const { return insertFirst_; }
  int insertLast() const { return insertLast_; }

  // Shows the cursor in the given shape while line input waits, hides it again.
  void showInputCursor(bool insertMode);
  void hideInputCursor();

  // One character through the character output (pending wrap, line ends,
  // scrolling); codes 10 and 13 perform a line end.
  void putChar(std::uint8_t c);
  // A line end.
  void lineEnd();

 private:
  void moveCursorReal(double row, double column);
  void setCursorShapeReal(double firstLine, double lastLine);
  void setColorsReal(double foreground, double background);

  // Takes every key the terminal has into the keyboard buffer.
  void takeTypedKeys();
  // The keyboard buffer: keys typed and not yet read.
  std::deque<KeyCode> keyboard_;
  std::vector<KeyCode> noticeKeys_;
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
