// EndingSignals: the signals from outside whose default action ends the
// program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT and the real-time
// signals above SIGRTMIN, which is the program's own), taken on a thread of
// their own instead of in a handler, so that the program can do what a
// handler may not before it ends: switch the lamps off, wait for olad to
// confirm it, and have the terminal put back. The signals are blocked in
// every thread (block() runs before the first thread starts, and threads
// inherit it); the watching thread takes them with signalfd and hands the
// signal to the end action its owner gave, which ends the program. An
// action that returns leaves the end to the signal's default action, so the
// exit status is still "killed by the signal".
//
// SIGPIPE and SIGXFSZ end nothing: the write that meets a closed pipe or
// the file-size limit fails with its error (EPIPE, EFBIG), which is
// reported where it is met. They get a handler that does nothing rather
// than SIG_IGN, which a program started from here would inherit.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace garland {

class EndingSignals {
 public:
  // Blocks the ending signals in the calling thread, and so in every thread
  // it starts afterwards, and makes SIGPIPE and SIGXFSZ fail the write
  // alone. Call it in main() before anything starts a thread.
  static void block();

  // The ending signals.
  static sigset_t signals();
  // Whether `sig` is one of them.
  static bool ends(int sig);

  // What ends the program when `sig` comes, on the watching thread.
  using EndAction = std::function<void(int sig)>;

  // Starts watching.
  explicit EndingSignals(EndAction end);
  // Stops watching and unblocks the signals in the calling thread: one that
  // came meanwhile then takes its ordinary course.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  void watch();

  EndAction end_;
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace garland
