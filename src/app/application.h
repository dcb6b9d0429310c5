// Application: runs the start-up sequence and the loop that hands control
// from screen to screen, and reports a fatal error once at the top: on the
// screen, and as one line for standard error once the screen is gone. Once
// the report is on the screen, whoever runs the program hears of it (the
// line), before the report waits for its key.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/system.h"
#include "core/fatal_error.h"

namespace garland {

class Application {
 public:
  // Hears of an error report on the screen, with its error line.
  using ErrorShown = std::function<void(const std::string& errorLine)>;

  Application(Platform platform, const std::filesystem::path& dataDirectory = ".",
              const std::filesystem::path& journals = {}, ShowLock* lock = nullptr,
              ErrorShown errorShown = {})
      : system_(platform, dataDirectory, journals, lock), errorShown_(std::move(errorShown)) {}

  // Runs the program; returns its exit status (0 after the operator's exit,
  // 1 after a fatal error report or a break).
  int run();

  // After a fatal error, the line to write to standard error once the
  // terminal is restored: "garland: FILE in DIRECTORY: MESSAGE" for an error
  // about a data file, "garland: MESSAGE" for any other. Empty otherwise.
  const std::string& errorLine() const { return errorLine_; }

  System& system() { return system_; }

 private:
  void report(const FatalError& error);

  System system_;
  ErrorShown errorShown_;
  std::string errorLine_;
};

}  // namespace garland
