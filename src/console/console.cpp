/*
 * Holds the screen as a grid in memory and typed keys in a queue, and passes both between the
 * program and a Terminal. Drawing changes only the grid and marks it changed; present sends it and
 * clears the mark, so the waits here present before they block. Printed text runs through
 * writeText to putChar cell by cell, with lineEnd moving down or scrolling. Keys pass from the
 * terminal through takeTypedKeys into the queue, from which pollKey hands them out. The error
 * reports use these same output and key paths.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/whole_number.h"

namespace garland {

namespace {

constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
// The short pause of the error report before it waits for a key.
constexpr std::chrono::milliseconds kReportPause{300};

// A whole-number argument outside the 16-bit range is an "Overflow", as a
// real one is when it is rounded (wholeNumber).
void requireWhole(int value) {
  if (value < -32768 || value > 32767) raiseFatal(message::kOverflow);
}

// An argument outside its range ends the program.
void requireRange(int value, int low, int high) {
  if (value < low || value > high) raiseFatal(message::kIllegalFunctionCall);
}

// The code location of the error report: the source line as a segment:offset pair.
std::string codeAddress(unsigned line) {
  char text[16];
  std::snprintf(text, sizeof text, "0000:%04X", line & 0xFFFFu);
  return text;
}

}  // namespace

Console::Console(Terminal& terminal, Timer& timer) : terminal_(terminal), timer_(timer) {}

// --- screen and cursor -----------------------------------------------------

void Console::setTextMode(double rows) {
  const int n = wholeNumber(rows);
  if (n != 25 && n != 43) raiseFatal(message::kIllegalFunctionCall);
  // Asking for the height already in force keeps the text, the cursor and its shapes. Only a real
  // change replaces the grid; the colours survive both.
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

void Console::clearScreen() {
  grid_.fill(Cell{' ', currentAttribute()});
  grid_.cursor.row = 1;
  grid_.cursor.column = 1;
  markChanged();
}

void Console::moveCursor(int row, int column) {
  // Both overflow checks come before either range check, so row 0 with column 40000 is an
  // overflow, not an illegal call. The cursor moves only once all four have passed.
  requireWhole(row);
  requireWhole(column);
  requireRange(row, 1, grid_.rows());
  requireRange(column, 1, ScreenGrid::kColumns);
  grid_.cursor.row = row;
  grid_.cursor.column = column;
  markChanged();
}

void Console::moveCursorReal(double row, double column) {
  const int r = wholeNumber(row);
  const int c = wholeNumber(column);
  moveCursor(r, c);
}

void Console::moveToColumn(int column) {
  requireWhole(column);
  requireRange(column, 1, ScreenGrid::kColumns);
  grid_.cursor.column = column;
  markChanged();
}

void Console::moveToColumn(double column) {
  moveToColumn(wholeNumber(column));
}

void Console::hideCursor() {
  if (!grid_.cursor.visible) return;
  grid_.cursor.visible = false;
  markChanged();
}

void Console::setCursorShape(int firstLine, int lastLine) {
  requireWhole(firstLine);
  requireWhole(lastLine);
  requireRange(firstLine, 0, 31);
  requireRange(lastLine, 0, 31);
  // These are the shapes showInputCursor picks from; the cursor in the grid keeps its present
  // shape until that call, so nothing is marked changed here.
  overtypeFirst_ = firstLine;
  overtypeLast_ = lastLine;
  insertLast_ = lastLine;
}

void Console::setCursorShapeReal(double firstLine, double lastLine) {
  const int first = wholeNumber(firstLine);
  const int last = wholeNumber(lastLine);
  setCursorShape(first, last);
}

void Console::setColors(int foreground, int background) {
  requireWhole(foreground);
  requireWhole(background);
  requireRange(foreground, 0, 31);
  requireRange(background, 0, 15);
  foreground_ = foreground;
  background_ = background;
}

void Console::setColorsReal(double foreground, double background) {
  const int fg = wholeNumber(foreground);
  const int bg = wholeNumber(background);
  setColors(fg, bg);
}

Attribute Console::currentAttribute() const {
  // Foreground 16 to 31 is colour 0 to 15 with the third argument set, and backgrounds 8 to 15
  // fold onto 0 to 7. Foreground 20 on background 9 thus becomes 4, 1 and true.
  return makeAttribute(foreground_ & 15, background_ & 7, foreground_ >= 16);
}

// --- text output -------------------------------------------------------------

void Console::putChar(std::uint8_t c) {
  // Each of the two codes is a line end by itself, so a carriage return followed by a line feed
  // moves down twice.
  if (c == 10 || c == 13) {
    lineEnd();
    return;
  }
  Cursor& cursor = grid_.cursor;
  // A character in column 80 leaves the cursor at 81, and the wrap is made only when another one
  // arrives. Text that exactly fills a row and is followed by lineEnd therefore moves down once,
  // without a blank row.
  if (cursor.column > ScreenGrid::kColumns) lineEnd();
  grid_.at(cursor.row, cursor.column) = Cell{c, currentAttribute()};
  ++cursor.column;
  markChanged();
}

void Console::lineEnd() {
  Cursor& cursor = grid_.cursor;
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

void Console::writeText(std::string_view text, bool fitRule) {
  // Text that does not fit in the rest of the row starts on the next one: at column 75 there is
  // room for 6 characters, so 6 stay and 7 move. In column 1 moving would gain nothing, so longer
  // text just wraps in putChar.
  if (fitRule && grid_.cursor.column != 1) {
    const int room = ScreenGrid::kColumns - grid_.cursor.column + 1;  // 0 when a wrap is pending
    if (text.size() > static_cast<std::size_t>(room)) lineEnd();
  }
  for (const char c : text) putChar(static_cast<std::uint8_t>(c));
}

void Console::print(std::string_view text) {
  writeText(text, true);
}

void Console::printLine(std::string_view text) {
  writeText(text, true);
  lineEnd();
}

int Console::charAt(double row, double column) const {
  const int r = wholeNumber(row);
  const int c = wholeNumber(column);
  requireRange(r, 1, grid_.rows());
  requireRange(c, 1, ScreenGrid::kColumns);
  return grid_.at(r, c).ch;
}

// Gives the row where the next printed character will land, counting a pending wrap without making
// it. On 25 rows, column 81 of row 10 answers 11, while column 81 of row 24 answers 24 because the
// window will scroll.
int Console::cursorRow() const {
  const Cursor& cursor = grid_.cursor;
  if (cursor.column <= ScreenGrid::kColumns) return cursor.row;
  const int windowBottom = grid_.rows() - 1;
  return cursor.row < windowBottom ? cursor.row + 1 : windowBottom;
}

// --- keyboard ------------------------------------------------------------------

void Console::takeTypedKeys() {
  // Reading goes on when the buffer is full, so surplus keys are discarded here instead of turning
  // up at a later poll.
  while (const std::optional<KeyCode> typed = terminal_.readKey()) {
    if (keyboard_.size() < kKeyboardBuffer) keyboard_.push_back(*typed);
  }
}

KeyCode Console::pollKey() {
  // Presenting here keeps the display moving in loops that poll without ever waiting.
  presentIfDue();
  takeTypedKeys();
  if (!isShown()) {
    if (noticeKeys_.empty()) return {};
    // Only the keys the notice names work there.
    while (!keyboard_.empty()) {
      const KeyCode key = keyboard_.front();
      keyboard_.pop_front();
      if (std::find(noticeKeys_.begin(), noticeKeys_.end(), key) != noticeKeys_.end()) return key;
    }
    return {};
  }
  if (keyboard_.empty()) return {};
  const KeyCode key = keyboard_.front();
  keyboard_.pop_front();
  return key;
}

bool Console::isKeyWaiting(KeyCode key) {
  takeTypedKeys();
  if (!isShown()) return false;
  return std::find(keyboard_.begin(), keyboard_.end(), key) != keyboard_.end();
}

void Console::waitForInput() {
  present();
  terminal_.waitForInput(Terminal::kNoTimeout);
  restartFrame();
}

void Console::waitForInput(Timer::Duration longest) {
  present();
  // Whole milliseconds, rounded up: the wait never ends before `longest`.
  terminal_.waitForInput(std::chrono::ceil<std::chrono::milliseconds>(longest));
  restartFrame();
}

void Console::waitForInputUntil(Timer::TimePoint deadline) {
  present();
  terminal_.waitForInputUntil(timer_, deadline);
  restartFrame();
}

bool Console::isShown() {
  return terminal_.fits(grid_.rows());
}

void Console::setSizeNoticeKeys(std::string_view text, std::vector<KeyCode> keys) {
  noticeKeys_ = std::move(keys);
  terminal_.setNoticeKeys(text);
}

void Console::beep() {
  terminal_.beep();
}

void Console::showInputCursor(bool insertMode) {
  Cursor shown = grid_.cursor;
  shown.visible = true;
  shown.firstLine = insertMode ? insertFirst_ : overtypeFirst_;
  shown.lastLine = insertMode ? insertLast_ : overtypeLast_;
  // An unchanged cursor must not mark the grid changed, or repeated calls from an input loop would
  // each cause another presentation.
  if (shown == grid_.cursor) return;
  grid_.cursor = shown;
  markChanged();
}

void Console::hideInputCursor() {
  hideCursor();
}

// --- failures --------------------------------------------------------------------

void Console::fatalError(std::string_view message, std::source_location where) {
  // The default for `where` is filled in at the call, so passing it on makes the report name the
  // caller's line and not this one.
  raiseFatal(message, where);
}

void Console::fatalErrorReport(const FatalError& error) {
  // The report is written in light grey on black, whatever was in force.
  foreground_ = 7;
  background_ = 0;
  lineEnd();
  std::string line = error.what();
  line += " in module ";
  line += error.module();
  line += " at address ";
  line += codeAddress(error.line());
  print(line);
  lineEnd();
  breakReport();
}

void Console::breakReport() {
  foreground_ = 7;
  background_ = 0;
  lineEnd();
  print(kHitAnyKey);
  // The pause sleeps on the plain timer, which draws nothing, so the message has to go out first.
  present();
  timer_.sleepUntil(timer_.now() + kReportPause);
  // Keys typed before or during the pause are used up here, so that they cannot dismiss the report
  // before it is read.
  while (!pollKey().empty()) {
  }
  while (pollKey().empty()) waitForInput();
  lineEnd();
  present();
}

// --- presentation ------------------------------------------------------------------

void Console::present() {
  if (!changed_) return;
  terminal_.present(grid_);
  changed_ = false;
  lastPresent_ = timer_.now();
}

void Console::presentIfDue() {
  if (!changed_) return;
  // A change that comes too early stays marked: drawn 10 ms after the last presentation it is held
  // back, and a poll at 16 ms or later, or the next wait, sends it.
  if (timer_.now() - lastPresent_ < kFrameInterval) return;
  present();
}

void Console::restartFrame() {
  // With a change pending the old time stands, so that the change is not put off by another frame.
  if (!changed_) lastPresent_ = timer_.now();
}

}  // namespace garland
