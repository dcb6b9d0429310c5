// garland: reads the command line, takes the data directory, builds the platform, runs.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "core/printable.h"
#include "files/data_directory.h"
#include "files/leftover_saves.h"
#include "files/show_lock.h"
#include "platform/linux_platform.h"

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
  // One garland per show, by the files it writes; saves cut short made whole.
  ShowLock lock(directory);
  if (lock.state() != ShowLock::State::kHeld) {
    std::fprintf(stderr, "garland: %s\n", lock.message().c_str());
    return 1;
  }
  const std::filesystem::path journals = stateDirectory();
  // Said at once (a log keeps them even if the run never ends), and again
  // once the terminal is back where the screen covered them.
  const std::vector<std::string> notes = recoverSaves(directory, journals);
  for (const std::string& note : notes) std::fprintf(stderr, "garland: %s\n", note.c_str());
  std::string errorLine;
  int status = 1;
  try {
    LinuxPlatform p({output, realtime});
    Application app(
        Platform{p.terminal(), p.lamps(), p.sound(), p.wallClock(), p.timer(), p.keyboard()},
        directory, journals, &lock, [&p](const std::string& line) { p.errorReportShown(line); });
    status = app.run();
    errorLine = app.errorLine();
  } catch (const LinuxPlatform::StartError& e) {
    std::fprintf(stderr, "garland: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    errorLine = "garland: " + printable(e.what());  // before the screen could show it
  }
  // The terminal is restored: the notes of the start and the error can be
  // read after the screen is gone.
  if (::isatty(STDERR_FILENO) != 0) {
    for (const std::string& note : notes) std::fprintf(stderr, "garland: %s\n", note.c_str());
  }
  if (!errorLine.empty()) std::fprintf(stderr, "%s\n", errorLine.c_str());
  return status;
}
