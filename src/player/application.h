// Application: owns the program's single instances, runs the start-up
// sequence and the loop that hands control from screen to screen, and
// reports a fatal error once at the top.
#pragma once

#include <filesystem>
#include <memory>

namespace garland {

class Terminal;
class PortOutput;
class SoundOutput;
class TimeSource;
class Timer;
class Keyboard;

// The Linux realisations (or the tests' fakes) the system runs on.
struct Platform {
  Terminal& terminal;
  PortOutput& port;
  SoundOutput& sound;
  TimeSource& wallClock;
  Timer& timer;
  Keyboard& keyboard;
};

class Application {
 public:
  Application(Platform platform, std::filesystem::path dataDirectory = ".");
  ~Application();

  // Runs the program; returns its exit status (0 after the operator's exit,
  // non-zero after a fatal error report).
  int run();

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace garland
