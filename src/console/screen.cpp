/*
 * Drawing calls change only the grid in memory and set a changed flag; present hands the grid to
 * the terminal and clears the flag. Text goes from writeText through putChar, which calls lineEnd
 * for wraps and line ends. The cursor column may stand at 81, meaning the row is full and the wrap
 * waits for the next character. Real-valued calls round their arguments and then pass through the
 * same checks as whole numbers.
 */
#include "console/screen.h"

#include "core/fatal_error.h"
#include "core/whole_number.h"

namespace garland {

namespace {

// A whole-number argument outside the 16-bit range is an "Overflow", as a
// real one is when it is rounded (wholeNumber).
void requireWhole(int value) {
  if (value < -32768 || value > 32767) raiseFatal(message::kOverflow);
}

// An argument outside its range ends the program.
void requireRange(int value, int low, int high) {
  if (value < low || value > high) raiseFatal(message::kIllegalFunctionCall);
}

}  // namespace

Screen::Screen(Terminal& terminal, Timer& timer) : terminal_(terminal), timer_(timer) {}

// --- screen and cursor -----------------------------------------------------

void Screen::setTextMode(double rows) {
  const int n = wholeNumber(rows);
  if (n != 25 && n != 43) raiseFatal(message::kIllegalFunctionCall);
  // Asking for the current row count keeps the contents, cursor and shapes; a real change discards
  // them, while the colours stay in force.
  if (n == grid_.rows()) return;
  grid_ = ScreenGrid(n);
  grid_.cursor = Cursor{};
  overtypeFirst_ = 7;
  overtypeLast_ = 7;
  insertFirst_ = 4;
  insertLast_ = 7;
  grid_.cursor.firstLine = overtypeFirst_;
  grid_.cursor.lastLine = overtypeLast_;
  markChanged();
}

void Screen::clearScreen() {
  grid_.fill(Cell{' ', currentAttribute()});
  grid_.cursor.row = 1;
  grid_.cursor.column = 1;
  markChanged();
}

void Screen::moveCursor(int row, int column) {
  // Both overflow checks come before the range checks, so row 0 with column 40000 reports an
  // overflow, not an illegal call.
  requireWhole(row);
  requireWhole(column);
  requireRange(row, 1, grid_.rows());
  requireRange(column, 1, ScreenGrid::kColumns);
  grid_.cursor.row = row;
  grid_.cursor.column = column;
  markChanged();
}

void Screen::moveCursorReal(double row, double column) {
  const int r = wholeNumber(row);
  const int c = wholeNumber(column);
  moveCursor(r, c);
}

void Screen::moveToColumn(int column) {
  requireWhole(column);
  requireRange(column, 1, ScreenGrid::kColumns);
  // The row stays, and a pending wrap is dropped: from column 81, the next character lands on the
  // same row.
  grid_.cursor.column = column;
  markChanged();
}

void Screen::moveToColumn(double column) {
  moveToColumn(wholeNumber(column));
}

void Screen::hideCursor() {
  if (!grid_.cursor.visible) return;
  grid_.cursor.visible = false;
  markChanged();
}

void Screen::showCursor(int firstLine, int lastLine) {
  // Comparing a changed copy keeps a repeated call with the same shape from causing another
  // presentation.
  Cursor shown = grid_.cursor;
  shown.visible = true;
  shown.firstLine = firstLine;
  shown.lastLine = lastLine;
  if (shown == grid_.cursor) return;
  grid_.cursor = shown;
  markChanged();
}

void Screen::setCursorShape(int firstLine, int lastLine) {
  requireWhole(firstLine);
  requireWhole(lastLine);
  requireRange(firstLine, 0, 31);
  requireRange(lastLine, 0, 31);
  // The shapes are only stored here; a visible cursor keeps its lines until the next showCursor.
  // insertFirst_ is untouched, so 0 to 5 makes the insert shape 4 to 5.
  overtypeFirst_ = firstLine;
  overtypeLast_ = lastLine;
  insertLast_ = lastLine;
}

void Screen::setCursorShapeReal(double firstLine, double lastLine) {
  const int first = wholeNumber(firstLine);
  const int last = wholeNumber(lastLine);
  setCursorShape(first, last);
}

void Screen::setColors(int foreground, int background) {
  requireWhole(foreground);
  requireWhole(background);
  requireRange(foreground, 0, 31);
  requireRange(background, 0, 15);
  foreground_ = foreground;
  background_ = background;
}

void Screen::setColorsReal(double foreground, double background) {
  const int fg = wholeNumber(foreground);
  const int bg = wholeNumber(background);
  setColors(fg, bg);
}

Attribute Screen::currentAttribute() const {
  // Foreground 20 gives colour 4 with the flag set; background 12 is stored as 12 but drawn as 4.
  return makeAttribute(foreground_ & 15, background_ & 7, foreground_ >= 16);
}

// --- text output -------------------------------------------------------------

void Screen::putChar(std::uint8_t c) {
  if (c == 10 || c == 13) {
    lineEnd();
    return;
  }
  Cursor& cursor = grid_.cursor;
  // Wrapping late lets text fill column 80 of the last window row without scrolling until another
  // character follows.
  if (cursor.column > ScreenGrid::kColumns) lineEnd();
  grid_.at(cursor.row, cursor.column) = Cell{c, currentAttribute()};
  ++cursor.column;
  markChanged();
}

void Screen::lineEnd() {
  Cursor& cursor = grid_.cursor;
  // With 25 rows this is 24: a line end on row 24 or 25 scrolls rows 1 to 24 and leaves row 25 as
  // it is.
  const int windowBottom = grid_.rows() - 1;
  if (cursor.row < windowBottom) {
    ++cursor.row;
  } else {
    // From the last row of the text window or from the bottom row below it:
    // the window scrolls and the cursor ends on its last row.
    cursor.row = windowBottom;
    grid_.scrollUp(1, windowBottom, Cell{' ', currentAttribute()});
  }
  cursor.column = 1;
  markChanged();
}

void Screen::writeText(std::string_view text, bool fitRule) {
  if (fitRule && grid_.cursor.column != 1) {
    // At column 71 the room is 10: ten characters stay on the row, eleven start a new one. Text
    // longer than a row still wraps in putChar.
    const int room = ScreenGrid::kColumns - grid_.cursor.column + 1;  // 0 when a wrap is pending
    if (text.size() > static_cast<std::size_t>(room)) lineEnd();
  }
  for (const char c : text) putChar(static_cast<std::uint8_t>(c));
}

void Screen::print(std::string_view text) {
  writeText(text, true);
}

void Screen::printLine(std::string_view text) {
  writeText(text, true);
  lineEnd();
}

int Screen::charAt(double row, double column) const {
  const int r = wholeNumber(row);
  const int c = wholeNumber(column);
  requireRange(r, 1, grid_.rows());
  requireRange(c, 1, ScreenGrid::kColumns);
  return grid_.at(r, c).ch;
}

// --- the terminal ------------------------------------------------------------------

bool Screen::isShown() {
  return terminal_.fits(grid_.rows());
}

void Screen::beep() {
  terminal_.beep();
}

// --- presentation ------------------------------------------------------------------

void Screen::present() {
  if (!changed_) return;
  terminal_.present(grid_);
  // Cleared only after the terminal call returns, so an exception there leaves the change still to
  // be presented.
  changed_ = false;
  lastPresent_ = timer_.now();
}

void Screen::presentIfDue() {
  if (!changed_) return;
  // A change made too early stays flagged and goes out with a later call.
  if (timer_.now() - lastPresent_ < kFrameInterval) return;
  present();
}

void Screen::restartFrame() {
  if (!changed_) lastPresent_ = timer_.now();
}

}  // namespace garland
