// LinuxPlatform: the program's outside world on Linux, in one object. It
// builds the pieces in the order they depend on one another: the lamp
// output and its switch-off guard, the ending signals (which switch the
// lamps off and have the terminal put back), the terminal, the sound (its
// device opened on a thread of its own, which the start does not wait
// for), the clocks and the keyboard flags. However the run ends, the destructor
// switches the lamps off while the terminal still stands, then takes the
// rest down in reverse. Lines for the operator (a lamp port that cannot be
// had) go to standard error while the screen is up, or after it where
// standard error is the screen's terminal.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "boundary/lamp_output.h"
#include "boundary/sound_output.h"
#include "core/printable.h"
#include "platform/lamps/switch_off_guard.h"
#include "platform/process/ending_signals.h"
#include "platform/process/operator_lines.h"
#include "platform/process/system_clock.h"
#include "platform/terminal/linux_keyboard.h"
#include "platform/terminal/ncurses_terminal.h"

namespace garland {

struct PlatformChoices {
  LampOutput lamps;       // where the lamp bytes go
  bool realtime = false;  // SCHED_FIFO for the thread that writes the lamps
};

class LinuxPlatform {
 public:
  // Why the platform could not be built, and the exit status to end with.
  class StartError : public std::runtime_error {
   public:
    // `what` may name paths and what a library said: it is kept printable.
    StartError(const std::string& what, int status)
        : std::runtime_error(printable(what)), status_(status) {}
    int status() const { return status_; }

   private:
    int status_;
  };

  // Builds everything on the calling thread, which is to run the program:
  // with `realtime`, it alone is put under SCHED_FIFO, once every other
  // thread has started. Throws StartError when the lamps or the terminal
  // cannot be had.
  explicit LinuxPlatform(const PlatformChoices& choices);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Terminal& terminal() { return *terminal_; }
  PortOutput& lamps() { return guard_; }
  SoundOutput& sound() { return *sound_; }
  TimeSource& wallClock() { return wallClock_; }
  Timer& timer() { return timer_; }
  Keyboard& keyboard() { return keyboard_; }

  // An error report is on the screen, and the program ends once a key is
  // pressed: since nobody may be there to press one, the lamps go off now
  // and `errorLine` goes to standard error now, where it can.
  void errorReportShown(const std::string& errorLine);

 private:
  const bool realtime_;  // first: set up while no thread runs yet
  // Before everything that tells the operator, and gone after the terminal.
  OperatorLines lines_;
  std::unique_ptr<PortOutput> device_;
  SwitchOffGuard guard_;
  EndingSignals endingSignals_;
  std::unique_ptr<NcursesTerminal> terminal_;
  std::unique_ptr<SoundOutput> sound_;
  SystemTimeSource wallClock_;
  SystemTimer timer_;
  LinuxKeyboard keyboard_;
};

// The end of the program on an ending signal: the lamps off and delivered,
// then the terminal put back and the program ended by `sig`.
[[noreturn]] void endWithTheLampsOff(SwitchOffGuard& guard, int sig);

}  // namespace garland
