// garland: drives a four-lamp light garland through a PC parallel port or
// the OLA daemon olad. Reads the command line, builds the Linux
// realisations of the terminal, the lamp output, the speaker, the clock and
// the keyboard flags, and runs the program on the data files of the chosen
// directory. However the program ends, the lamps it lit are switched off.
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "files/leftover_saves.h"
#include "platform/directory_lock.h"
#include "platform/ending_signals.h"
#include "platform/lamp_outputs.h"
#include "platform/linux_keyboard.h"
#include "platform/ncurses_terminal.h"
#include "platform/ola_module.h"
#include "platform/ppdev_port.h"
#include "platform/realtime.h"
#include "platform/sound_output.h"
#include "platform/system_clock.h"

namespace {

using namespace garland;

// Why `directory` cannot hold the data files, or nothing when it can.
std::optional<std::string> unusableDirectory(const std::filesystem::path& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  return std::nullopt;
}

// The parallel port, or olad (nothing, with the reason on standard error,
// when olad cannot be reached).
std::unique_ptr<PortOutput> openLampDevice(const Options& options) {
  if (options.output == LampOutputKind::kParallelPort) return std::make_unique<PpdevPort>();
  try {
    return loadOlaOutput(
        OlaSettings{options.firstUniverse, static_cast<std::uint16_t>(options.olaPort)});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "garland: %s\n", e.what());
    return nullptr;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const CommandLine command = parseCommandLine(argc, argv);
  switch (command.outcome) {
    case CommandLine::Outcome::kHelp:
      std::fputs(command.text.c_str(), stdout);
      return 0;
    case CommandLine::Outcome::kVersion:
      std::printf("%s\n", command.text.c_str());
      return 0;
    case CommandLine::Outcome::kError:
      std::fprintf(stderr, "%s\n%s\n", command.text.c_str(), kTryHelp);
      return kUsageExitStatus;
    case CommandLine::Outcome::kRun:
      break;
  }
  const Options& options = command.options;
  const std::filesystem::path& directory = options.dataDirectory;
  if (const auto why = unusableDirectory(directory)) {
    std::fprintf(stderr, "garland: cannot use the directory '%s': %s\n", directory.c_str(),
                 why->c_str());
    return kUsageExitStatus;
  }
  // Before any thread starts: SIGTERM, SIGHUP and SIGINT are taken by the
  // EndingSignals thread alone.
  EndingSignals::block();
  // Large blocks (a big show's text and its copies) always come from their own
  // mappings, so memory freed by a reload goes back to the system at once.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // One garland per data directory; what killed saves left there goes.
  const DirectoryLock lock(directory);
  if (lock.state() == DirectoryLock::State::kBusy) {
    std::fprintf(stderr, "garland: %s\n", lock.busyMessage().c_str());
    return 1;
  }
  if (lock.state() == DirectoryLock::State::kHeld) removeLeftoverSaves(directory);
  // Said once, before the screen, when real-time scheduling cannot be had.
  bool realtime = options.realtime;
  if (std::string why; realtime && !RealtimeScheduling::allowed(why)) {
    std::fprintf(stderr, "garland: --realtime: SCHED_FIFO %s; running as usual\n", why.c_str());
    realtime = false;
  }
  const std::unique_ptr<PortOutput> device = openLampDevice(options);
  if (!device) return kUsageExitStatus;
  LampOutputs lamps(*device);
  int status = 1;
  std::string errorLine;
  {
    // A signal from outside switches the lamps off before it ends the program.
    const EndingSignals endingSignals([&] { lamps.switchOff(); });
    std::optional<NcursesTerminal> terminal;
    try {
      terminal.emplace();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "garland: %s\n", e.what());
      return 1;
    }
    try {
      const std::unique_ptr<SoundOutput> sound = openSoundOutput();
      SystemTimeSource wallClock;
      SystemTimer timer;
      LinuxKeyboard keyboard([&] { terminal->setNumericKeypad(); });
      Application app(Platform{*terminal, lamps, *sound, wallClock, timer, keyboard}, directory);
      // Every other thread has started by now and keeps the ordinary
      // scheduling: only this one, which writes the lamps, runs in real time.
      if (realtime) RealtimeScheduling::enter();
      RealtimeScheduling::tightenWakeups();
      status = app.run();
      errorLine = app.errorLine();
    } catch (const std::exception& e) {
      // Before the program could report it on its own screen.
      errorLine = std::string("garland: ") + e.what();
      status = 1;
    }
    // The exit dialog, an error report and a break all end here.
    lamps.switchOff();
  }
  // The terminal is restored: the error can be read after the screen is gone.
  if (!errorLine.empty()) std::fprintf(stderr, "%s\n", errorLine.c_str());
  return status;
}
