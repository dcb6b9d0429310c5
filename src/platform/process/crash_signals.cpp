#include "platform/process/crash_signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace garland {

namespace {

constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                              SIGABRT, SIGTRAP, SIGSYS};

// Room for the handler on a thread whose own stack has overflowed.
constexpr std::size_t kHandlerStack = std::size_t{64} * 1024;

// What the handlers need: a handler has no other way to reach it, so this is
// signal state of the process. The actions change under `changes` (never in
// a handler); the handlers only read them.
struct CrashState {
  std::array<std::atomic<CrashAction*>, CrashAction::kMostActions> actions{};
  std::mutex changes;
  int count = 0;
  std::array<struct sigaction, kCrashSignals.size()> previous{};
  // 0: no crash yet, 1: its actions are running, 2: they are done.
  std::atomic<int> phase{0};
  alignas(16) std::array<char, kHandlerStack> stack{};
  bool stackGiven = false;
};

CrashState& state() {
  static constinit CrashState s;
  return s;
}

static_assert(std::atomic<CrashAction*>::is_always_lock_free, "the handler reads the actions");
static_assert(std::atomic<int>::is_always_lock_free, "the handler marks the crash");

void onCrash(int sig) {
  endAfterCrashActions(sig);
}

// The thread that makes the first action (the main thread) gets a stack for
// the handler, unless it has one: a stack overflow still switches off.
void giveHandlerStack(CrashState& s) {
  stack_t current{};
  if (s.stackGiven || ::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
    return;
  stack_t ours{};
  ours.ss_sp = s.stack.data();
  ours.ss_size = s.stack.size();
  s.stackGiven = ::sigaltstack(&ours, nullptr) == 0;
}

void install(CrashState& s) {
  giveHandlerStack(s);
  struct sigaction crash {};
  crash.sa_handler = onCrash;
  crash.sa_flags = SA_ONSTACK;
  // Nothing comes between the actions; a fault inside one ends the program.
  sigfillset(&crash.sa_mask);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    ::sigaction(kCrashSignals[i], &crash, &s.previous[i]);
}

void uninstall(CrashState& s) {
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    ::sigaction(kCrashSignals[i], &s.previous[i], nullptr);
}

}  // namespace

CrashAction::CrashAction(Run run, void* context) : run_(run), context_(context) {
  CrashState& s = state();
  const std::scoped_lock lock(s.changes);
  if (s.count == kMostActions) throw std::logic_error("CrashAction: too many");
  s.actions[static_cast<std::size_t>(s.count++)].store(this);
  if (s.count == 1) install(s);
}

CrashAction::~CrashAction() {
  CrashState& s = state();
  const std::scoped_lock lock(s.changes);
  // The later actions move down a place: the order stays the order made.
  std::size_t at = 0;
  while (at < static_cast<std::size_t>(s.count) && s.actions[at].load() != this) ++at;
  for (; at + 1 < static_cast<std::size_t>(s.count); ++at)
    s.actions[at].store(s.actions[at + 1].load());
  s.actions[static_cast<std::size_t>(--s.count)].store(nullptr);
  if (s.count == 0) uninstall(s);
}

void addCrashSignals(sigset_t& set) {
  for (const int sig : kCrashSignals) sigaddset(&set, sig);
}

void runCrashActions() {
  CrashState& s = state();
  int none = 0;
  if (s.phase.compare_exchange_strong(none, 1)) {
    for (const std::atomic<CrashAction*>& slot : s.actions) {
      if (CrashAction* const action = slot.load()) action->run_(action->context_);
    }
    s.phase.store(2);
    return;
  }
  // Another thread runs them: it ends the program when they are done. A
  // bound, should it hang in one of them.
  constexpr int kWaits = 200;
  constexpr timespec kWait{0, 5'000'000};
  for (int i = 0; i < kWaits && s.phase.load() != 2; ++i) ::nanosleep(&kWait, nullptr);
}

void endAfterCrashActions(int sig) {
  runCrashActions();
  raiseWithDefaultAction(sig);
}

void raiseWithDefaultAction(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action of `sig` ends the program
}

}  // namespace garland
