// garland: drives a four-lamp light garland through a PC parallel port.
// Builds the Linux realisations of the terminal, the port, the speaker, the
// clock and the keyboard flags, and runs the program on the data files of
// the current directory.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "files/leftover_saves.h"
#include "platform/directory_lock.h"
#include "platform/linux_keyboard.h"
#include "platform/ncurses_terminal.h"
#include "platform/ppdev_port.h"
#include "platform/sound_output.h"
#include "platform/system_clock.h"

int main() {
  using namespace garland;
  // Large blocks (a big show's text and its copies) always come from their own
  // mappings, so memory freed by a reload goes back to the system at once.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // One garland per data directory; what killed saves left there goes.
  const DirectoryLock lock(".");
  if (lock.state() == DirectoryLock::State::kBusy) {
    std::fprintf(stderr, "garland: %s\n", lock.busyMessage().c_str());
    return 1;
  }
  if (lock.state() == DirectoryLock::State::kHeld) removeLeftoverSaves(".");
  int status = 1;
  std::string errorLine;
  {
    std::optional<NcursesTerminal> terminal;
    try {
      terminal.emplace();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "garland: %s\n", e.what());
      return 1;
    }
    PpdevPort port;
    const std::unique_ptr<SoundOutput> sound = openSoundOutput();
    SystemTimeSource wallClock;
    SystemTimer timer;
    LinuxKeyboard keyboard([&] { terminal->setNumericKeypad(); });
    Application app(Platform{*terminal, port, *sound, wallClock, timer, keyboard}, ".");
    status = app.run();
    errorLine = app.errorLine();
  }
  // The terminal is restored: the error can be read after the screen is gone.
  if (!errorLine.empty()) std::fprintf(stderr, "%s\n", errorLine.c_str());
  return status;
}
