// NcursesTerminal: the real terminal on Linux, through ncursesw. Shows a
// ScreenGrid from the top-left corner of the terminal (sending only the
// cells that changed), shapes and places the cursor, reads keys as
// KeyCodes without ever blocking, waits for input or a resize, and puts the
// terminal back as it was at the end of the program or on a signal that
// ends it. One instance at a time.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <termios.h>

#include "console/terminal.h"
#include "platform/cell_output.h"
#include "platform/colours.h"
#include "platform/key_mapping.h"
#include "platform/terminal_restore.h"
#include "platform/terminfo_codes.h"

struct screen;

namespace garland {

class NcursesTerminal final : public Terminal {
 public:
  // Takes over the terminal on stdin and stdout; throws std::runtime_error
  // when they are not a usable terminal.
  NcursesTerminal();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const ScreenGrid& grid) override;
  std::optional<KeyCode> readKey() override;
  void waitForInput(std::chrono::milliseconds timeout) override;
  void beep() override;

  // Puts the numeric keypad in numeric mode: the keypad types digits while
  // the cursor block keeps its codes.
  void setNumericKeypad();

 private:
  using Clock = std::chrono::steady_clock;

  // Everything after newterm: modes, keys, colours, cursor, signal handling.
  void setUp(const termios& saved);
  // Reads every key ncurses has into the queue.
  void drainInput();
  // Takes a signalled resize into account; true when there was one.
  bool handleResize();
  // Waits inside present() while the terminal is smaller than 80 x rows.
  void waitForSize(int rows);
  bool largeEnough(int rows) const;
  // Polls stdin (while it is open) and the resize pipe; sets inputReady_.
  void pollInput(int timeoutMs);
  // Shows or hides the cursor; the Ss style it needs (0: hidden). The
  // cursor is placed with the cells.
  int showCursor(const Cursor& cursor);
  // Before ncurses writes to the terminal itself: the pen it takes to be in
  // force (its normal one) is put in force.
  void handOverToCurses();
  void setCursorStyle(int style);

  screen* screen_ = nullptr;
  std::unique_ptr<TerminalRestore> restore_;
  ColourScheme colours_{0, 0};
  ExtendedKeyCodes extendedKeys_;
  std::deque<KeyCode> keys_;

  // The cells and the clearing of a full repaint go out through our own
  // output; ncurses sends its set-up strings, follows resizes and writes
  // the small-window notice.
  std::unique_ptr<TerminfoCodes> codes_;
  std::unique_ptr<CellOutput> cells_;

  // What the terminal shows: the grid as last presented.
  std::vector<Cell> front_;
  int frontRows_ = 0;
  bool repaintAll_ = true;
  bool numericKeypad_ = false;  // setNumericKeypad was asked for

  int requestedRows_ = 0;  // the row count of the last resize request sent
  int cursorVisibility_ = -1;
  int cursorStyle_ = 0;     // the Ss style in force, 0 = the terminal's own
  std::string setStyle_;    // Ss, empty when the terminal has none
  std::string resetStyle_;  // Se

  bool inputReady_ = false;
  bool inputClosed_ = false;
  Clock::time_point lastPoll_{};
};

}  // namespace garland
