// NcursesTerminal: the real terminal on Linux. ncursesw sets the terminal
// up (modes, alternate screen, keypad), reads and decodes the keys, and puts
// the terminal back at the end; it never draws. Everything the terminal
// shows goes out through the ScreenPresenter and its thread, so the thread
// that runs the show never waits for the terminal to read. Keys come as
// KeyCodes without ever blocking; the waits sleep on input, a resize or a
// continue, up to their timeout. One instance at a time.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <termios.h>

#include "boundary/terminal.h"
#include "platform/terminal/key_mapping.h"
#include "platform/terminal/linux_keyboard.h"
#include "platform/terminal/screen_presenter.h"
#include "platform/terminal/terminal_restore.h"
#include "platform/terminal/terminal_writer.h"
#include "platform/terminal/terminfo_codes.h"

struct screen;
struct _win_st;

namespace garland {

class NcursesTerminal final : public Terminal, public NumericKeypad {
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
  void waitForInputUntil(Timer& timer, Timer::TimePoint deadline) override;
  void beep() override;
  bool fits(int rows) override;
  void setNoticeKeys(std::string_view text) override;

  // NumLock for the numeric keypad: from now on its keys type digits (the
  // cursor block keeps its codes).
  void setNumericKeypad() override;

 private:
  using Clock = std::chrono::steady_clock;

  // Everything after newterm: modes, keys, the presenter, signal handling.
  void setUp(const termios& saved);
  // Reads every key ncurses has into the queue.
  void drainInput();
  // Takes a signalled resize or continue into account.
  void handleResize();
  // Reads the terminal's size; false when it cannot be had.
  bool readSize();
  // Polls stdin (while it is open) and the resize pipe for at most
  // `timeout` (nullptr: no limit); sets inputReady_.
  void pollInput(const std::chrono::nanoseconds* timeout);

  screen* screen_ = nullptr;
  _win_st* input_ = nullptr;  // the pad keys are read from: ncurses never refreshes a pad
  TerminalWriter writer_;     // outlives the restore and the presenter that use it
  std::unique_ptr<TerminalRestore> restore_;
  std::unique_ptr<TerminfoCodes> codes_;
  std::unique_ptr<ScreenPresenter> presenter_;
  ExtendedKeyCodes extendedKeys_;
  std::deque<KeyCode> keys_;
  bool numLock_ = false;  // setNumericKeypad was asked for
  // The terminal is the Linux console, set up for an 8-bit character set.
  bool eightBitConsole_ = false;

  int lines_ = 0;
  int columns_ = 0;

  bool inputReady_ = false;
  bool inputClosed_ = false;
  Clock::time_point lastPoll_{};
};

}  // namespace garland
