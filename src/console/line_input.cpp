// Line input: the prompt, the echo of the line editor on the screen, the
// input cursor, the acceptance of the typed line and the "Redo from start"
// answer.
#include "console/line_input.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/keyboard_buffer.h"
#include "console/line_acceptance.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "core/fatal_error.h"
#include "core/number_text.h"

namespace garland {

namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";
constexpr std::string_view kBreak = "*Break*";

// Writes each byte through the character output, without the fit rule.
void writeBytes(Screen& screen, std::string_view bytes) {
  for (const char c : bytes) screen.putChar(static_cast<std::uint8_t>(c));
}

// The cursor while line input waits for a key, in the shape of the insert flag.
void showInputCursor(Screen& screen, bool insertMode) {
  if (insertMode) {
    screen.showCursor(screen.insertFirst(), screen.insertLast());
  } else {
    screen.showCursor(screen.overtypeFirst(), screen.overtypeLast());
  }
}

struct CellPosition {
  int row;
  int column;
};

// Keeps the screen in step with the line: the cell each position of the
// line was echoed to, so that edits rewrite exactly those cells, and the
// cursor follows the edit position. New characters go through the
// character output, so the line wraps and scrolls like any output.
class LineEcho {
 public:
  explicit LineEcho(Screen& screen)
      : screen_(screen), start_{screen.grid().cursor.row, screen.grid().cursor.column} {}

  // Rewrites the line from `from` on and blanks the cells it no longer uses.
  void redraw(std::string_view line, std::size_t from) {
    const std::size_t used = std::max(line.size(), cells_.size());
    for (std::size_t i = from; i < used; ++i) {
      const auto c = static_cast<std::uint8_t>(i < line.size() ? line[i] : ' ');
      if (i < cells_.size()) {
        rewrite(cells_[i], c);
      } else {
        goToEnd();
        append(c);
      }
    }
  }

  // The cursor to the cell of edit position `position` of a line of
  // `length` characters; at the end of the line, right behind its last
  // character (pending after column 80), whatever cells a longer line used
  // before.
  void place(std::size_t position, std::size_t length) {
    if (position < length) {
      const CellPosition cell = cells_[position];
      if (cell.row >= 1) screen_.moveCursor(cell.row, cell.column);
    } else {
      goBehind(length);
    }
  }

 private:
  // The cursor right behind the last cell the line has used: where the
  // character output would put the next character.
  void goToEnd() { goBehind(cells_.size()); }

  // The cursor right behind the first `count` cells of the line.
  void goBehind(std::size_t count) {
    const Cursor& cursor = screen_.grid().cursor;
    if (count == 0) {
      if (cursor.row == start_.row && cursor.column == start_.column) return;
      if (start_.column <= ScreenGrid::kColumns) {
        if (start_.row >= 1) screen_.moveCursor(start_.row, start_.column);
      } else {
        // Behind a prompt that ended in column 80: writing its last
        // character again restores the pending wrap.
        const CellPosition last{start_.row, ScreenGrid::kColumns};
        rewrite(last, static_cast<std::uint8_t>(screen_.charAt(last.row, last.column)));
      }
      return;
    }
    const CellPosition last = cells_[count - 1];
    if (cursor.row == last.row && cursor.column == last.column + 1) return;
    if (last.column < ScreenGrid::kColumns) {
      if (last.row >= 1) screen_.moveCursor(last.row, last.column + 1);
    } else {
      // Writing the cell in column 80 again leaves the output pending behind it.
      rewrite(last, static_cast<std::uint8_t>(screen_.charAt(last.row, last.column)));
    }
  }

  void rewrite(CellPosition cell, std::uint8_t c) {
    if (cell.row < 1) return;
    screen_.moveCursor(cell.row, cell.column);
    screen_.putChar(c);
  }

  // One new character at the output position; follows the text window when
  // it scrolls.
  void append(std::uint8_t c) {
    const ScreenGrid& grid = screen_.grid();
    const int windowBottom = grid.rows() - 1;
    const bool scrolls =
        grid.cursor.column > ScreenGrid::kColumns && grid.cursor.row >= windowBottom;
    screen_.putChar(c);
    if (scrolls) {
      for (CellPosition& cell : cells_) {
        if (cell.row <= windowBottom) --cell.row;
      }
      if (start_.row <= windowBottom) --start_.row;
    }
    cells_.push_back({grid.cursor.row, grid.cursor.column - 1});
  }

  Screen& screen_;
  CellPosition start_;
  std::vector<CellPosition> cells_;
};

// The prompt and one typed line, up to Enter; the cursor then stands in
// column 1 below the line. Ctrl+C writes "*Break*" behind the line and
// throws BreakRequest.
std::string readLine(Screen& screen, KeyboardBuffer& keys, std::string_view prompt) {
  writeBytes(screen, prompt);
  LineEditor editor;
  LineEcho echo(screen);
  for (;;) {
    const KeyCode key = keys.pollKey();
    if (key.empty()) {
      showInputCursor(screen, editor.insertMode());
      keys.waitForInput();
      screen.hideCursor();
      continue;
    }
    const LineEditor::Effect effect = editor.feed(key);
    if (effect.changed()) echo.redraw(editor.line(), effect.changedFrom);
    if (effect.beep) screen.beep();
    switch (effect.finish) {
      case LineEditor::Finish::kEnter:
        echo.place(editor.line().size(), editor.line().size());
        screen.lineEnd();
        return editor.line();
      case LineEditor::Finish::kBreak:
        echo.place(editor.line().size(), editor.line().size());
        writeBytes(screen, kBreak);
        throw BreakRequest{};
      case LineEditor::Finish::kNone:
        echo.place(editor.position(), editor.line().size());
        break;
    }
  }
}

// The answer to a refused line; the prompt follows at the cursor.
void redoFromStart(Screen& screen, bool overflow) {
  screen.lineEnd();
  if (overflow) {
    writeBytes(screen, message::kOverflow);
    screen.lineEnd();
  }
  writeBytes(screen, kRedoFromStart);
  screen.lineEnd();
}

}  // namespace

std::string inputText(Screen& screen, KeyboardBuffer& keys, std::string_view prompt) {
  for (;;) {
    const std::string line = readLine(screen, keys, prompt);
    if (auto text = acceptText(line)) return *std::move(text);
    redoFromStart(screen, false);
  }
}

float inputNumber(Screen& screen, KeyboardBuffer& keys, std::string_view prompt) {
  for (;;) {
    const std::string line = readLine(screen, keys, prompt);
    const NumberAcceptance number = acceptNumber(line);
    if (number.accepted()) return number.value;
    redoFromStart(screen, number.status == NumberAcceptance::Status::kOverflow);
  }
}

}  // namespace garland
