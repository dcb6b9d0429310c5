// CommandLine: the program's options (GNU style, getopt_long) read into
// Options, or the outcome of a request for help, the version, or a
// command line that cannot be used. Reading touches nothing but getopt's
// own state: what to print and where is left to main().
#pragma once

#include <filesystem>
#include <string>

#include "boundary/lamp_output.h"

namespace garland {

struct Options {
  std::filesystem::path dataDirectory{"."};
  // --output=lpt (the default), --output=ola or --output=gpio, with the
  // options of the output chosen; those of another output are read and
  // left aside.
  LampOutput output;
  bool realtime = false;  // SCHED_FIFO for the thread that writes the lamps

  // LPT1's highest universe: LPT3's, two above it, is E1.31's last, 63999.
  static constexpr unsigned kMaxUniverse = 63997;
  static constexpr unsigned kMaxPort = 65535;
  static constexpr unsigned kMaxPriority = 200;
  static constexpr unsigned kMaxGpioLine = 65535;
};

struct CommandLine {
  enum class Outcome {
    kRun,      // options holds what to do
    kHelp,     // text is the usage, for standard output, exit status 0
    kVersion,  // text is "garland VERSION", for standard output, exit status 0
    kError,    // text is one line naming what is wrong, for standard error
  };
  Outcome outcome = Outcome::kRun;
  Options options;
  std::string text;
};

// Reads the arguments of main(). Options end at the first operand or "--";
// the program takes no operands, so anything after them is an error. May
// be called more than once (getopt's scan is started afresh each time).
CommandLine parseCommandLine(int argc, char* argv[]);

// The line printed after an error text.
inline constexpr const char* kTryHelp = "Try 'garland --help'.";
// The exit status after an error text.
inline constexpr int kUsageExitStatus = 2;

}  // namespace garland
