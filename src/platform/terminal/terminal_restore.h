// Terminal restore: the signal handling of the full-screen terminal. A
// signal that ends the program (one of EndingSignals from outside, and a
// crash, through its CrashAction) first puts the terminal back as it was,
// closing its TerminalWriter with a byte string prepared in advance and
// setting the saved terminal modes, and is then raised again with its
// default action. A resize (SIGWINCH), and a continue after a
// stop (SIGCONT), only set a flag and wake the self-pipe that the terminal
// polls, which then repaints the whole screen.
//
// A stop from outside (SIGTSTP) stops the program only where its process
// group can be stopped (canThisProcessBeStopped: a job of a shell with job
// control); there the terminal is first put back as at the end, with the
// writer closed only until the continue, which brings back the program's
// modes and the set-up bytes and then repaints everything. Elsewhere (a
// tmux pane, a service, ssh without job control) nobody could continue the
// program: the stop is ignored and the screen stays as it is. A SIGTSTP
// that was ignored when the program started stays ignored.
//
// A program that takes the ending signals on a thread of its own
// (EndingSignals) ends through endBySignal: the thread that owns the
// terminal is interrupted (by a queued SIGRTMIN) and puts the terminal back
// itself. A SIGRTMIN from outside ends the program as a crash does.
//
// The terminal's output may come from a thread of its own (the
// ScreenPresenter): the writer sees to it that the restore bytes never go
// out in the middle of another write. (NcursesTerminal's restore bytes
// begin with CAN, which ends a control sequence that a write cut short may
// have left open.)
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/process/crash_signals.h"
#include "platform/terminal/terminal_writer.h"

namespace garland {

class TerminalRestore {
 public:
  // Restoring closes `writer` with `restoreBytes` and sets its terminal to
  // the modes `saved`; after a stop, `setUpBytes` (the counterpart of
  // `restoreBytes`) open it again, and the modes the terminal had before
  // the stop come back. Installs the handlers; only one instance may exist
  // at a time, and `writer` outlives it.
  TerminalRestore(TerminalWriter& writer, const termios& saved, std::string_view restoreBytes,
                  std::string_view setUpBytes = {});
  // Puts the previous handlers back and closes the pipe.
  ~TerminalRestore();
  TerminalRestore(const TerminalRestore&) = delete;
  TerminalRestore& operator=(const TerminalRestore&) = delete;

  // The read end of the self-pipe: readable after a resize or a continue.
  int resizeFd() const;
  // Whether a resize or a continue was signalled since the last takeResize
  // (no system call).
  bool resizePending() const;
  // Clears the resize flag and empties the pipe; true when a resize was signalled.
  bool takeResize();

  // The terminal no longer needs restoring by a signal (it is being put
  // back in the ordinary way).
  void disarm();

  // Ends the program as `sig` (one of EndingSignals) would, from any
  // thread. While a TerminalRestore exists, the thread that made it is
  // interrupted, puts the terminal back and raises `sig` with its default
  // action; otherwise `sig` is raised here with its default action.
  [[noreturn]] static void endBySignal(int sig);

  // The longest restore (and set-up) string the handlers can hold.
  static constexpr std::size_t kMaxRestoreBytes = 1024;

 private:
  std::optional<CrashAction> crash_;
};

}  // namespace garland
