// EndingSignals: SIGTERM, SIGHUP and SIGINT from outside, taken on a thread
// of their own instead of in a handler, so that the program can do what a
// handler may not before it ends: switch the lamps off and wait for olad
// to confirm it. The signals are blocked in every thread (block() runs
// before the first thread starts, and threads inherit it); the watching
// thread takes them with signalfd, runs the action given, then ends the
// program with the signal (TerminalRestore::endBySignal: the terminal is
// put back, and the exit status is still "killed by the signal").
#pragma once

#include <functional>
#include <thread>

namespace garland {

class EndingSignals {
 public:
  // Blocks the three signals in the calling thread, and so in every thread
  // it starts afterwards. Call it in main() before anything starts a thread.
  static void block();

  // Starts watching; `beforeEnd` runs on the watching thread when one of the
  // signals comes.
  explicit EndingSignals(std::function<void()> beforeEnd);
  // Stops watching and unblocks the signals in the calling thread: one that
  // came meanwhile then takes its ordinary course.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  void watch();

  std::function<void()> beforeEnd_;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace garland
