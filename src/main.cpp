// garland: reads the command line, takes the data directory, builds the platform, runs.
#include <cstdio>
#include <exception>
#include <string>

#include "app/application.h"
#include "app/command_line.h"
#include "core/printable.h"
#include "files/data_directory.h"
#include "files/leftover_saves.h"
#include "platform/linux_platform.h"
#include "platform/process/directory_lock.h"

int main(int argc, char* argv[]) {
  using namespace garland;
  const CommandLine command = parseCommandLine(argc, argv);
  if (command.outcome == CommandLine::Outcome::kError) {
    std::fprintf(stderr, "%s\n%s\n", command.text.c_str(), kTryHelp);
    return kUsageExitStatus;
  }
  if (command.outcome != CommandLine::Outcome::kRun) {  // the usage, or the version line
    std::fputs(command.text.c_str(), stdout);
    if (command.outcome == CommandLine::Outcome::kVersion) std::fputc('\n', stdout);
    return 0;
  }
  const auto& [directory, output, realtime] = command.options;
  if (const auto why = unusableDirectory(directory)) {
    std::fprintf(stderr, "garland: %s\n", why->c_str());
    return kUsageExitStatus;
  }
  // One garland per show, wherever its files are; saves cut short made whole.
  const DirectoryLocks lock(directoriesOf(directory));
  if (lock.state() != DirectoryLock::State::kHeld) {
    std::fprintf(stderr, "garland: %s\n", lock.message().c_str());
    return 1;
  }
  const std::filesystem::path journals = stateDirectory();
  for (const std::string& note : recoverSaves(directory, journals))
    std::fprintf(stderr, "garland: %s\n", note.c_str());
  std::string errorLine;
  int status = 1;
  try {
    LinuxPlatform p({output, realtime});
    Application app(
        Platform{p.terminal(), p.lamps(), p.sound(), p.wallClock(), p.timer(), p.keyboard()},
        directory, journals);
    status = app.run();
    errorLine = app.errorLine();
  } catch (const LinuxPlatform::StartError& e) {
    std::fprintf(stderr, "garland: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    errorLine = "garland: " + printable(e.what());  // before the screen could show it
  }
  // The terminal is restored: the error can be read after the screen is gone.
  if (!errorLine.empty()) std::fprintf(stderr, "%s\n", errorLine.c_str());
  return status;
}
