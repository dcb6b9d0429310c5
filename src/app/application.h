// Application: runs the start-up sequence and the loop that hands control
// from screen to screen, and reports a fatal error once at the top.
#pragma once

#include <filesystem>

#include "app/system.h"

namespace garland {

class Application {
 public:
  Application(Platform platform, const std::filesystem::path& dataDirectory = ".")
      : system_(platform, dataDirectory) {}

  // Runs the program; returns its exit status (0 after the operator's exit,
  // 1 after a fatal error report or a break).
  int run();

  System& system() { return system_; }

 private:
  System system_;
};

}  // namespace garland
