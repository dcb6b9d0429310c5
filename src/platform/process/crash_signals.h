// CrashSignals: what a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS, from a fault or from outside) still does before the
// program dies of it. The owners of outside things that must not be left as
// they are (the lamps lit, the terminal raw) each keep a CrashAction: an
// async-signal-safe function, run from the handler, once, in the order the
// actions were made. Then the program dies by the same signal with its
// default action, so that a service manager sees the crash and restarts it.
//
// A crash on a second thread while the actions run waits for them (a
// while) and then dies as well. A fault inside an action finds its signal
// blocked, and the kernel ends the program at once.
#pragma once

#include <signal.h>

namespace garland {

class CrashAction {
 public:
  // `run(context)` must be async-signal-safe. The handlers are in place
  // while at least one action exists; the last one puts back what was
  // there before.
  using Run = void (*)(void* context);
  CrashAction(Run run, void* context);
  ~CrashAction();
  CrashAction(const CrashAction&) = delete;
  CrashAction& operator=(const CrashAction&) = delete;

  // The most actions that can exist at a time.
  static constexpr int kMostActions = 8;

 private:
  friend void runCrashActions();
  Run run_;
  void* context_;
};

// Runs every action, once in the life of the process (a second call returns
// at once, or once the first has finished). Async-signal-safe: the handlers
// call it, and so may any other end that cannot do more.
void runCrashActions();

// Adds the signals of a crash to `set`.
void addCrashSignals(sigset_t& set);

// Runs the actions and ends the program by `sig` with its default action.
// Async-signal-safe.
[[noreturn]] void endAfterCrashActions(int sig);

// Raises `sig` in the calling thread with its default action, which ends
// the program. Async-signal-safe.
[[noreturn]] void raiseWithDefaultAction(int sig);

}  // namespace garland
