#include "platform/terminal/terminal_restore.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/process/crash_signals.h"
#include "platform/process/ending_signals.h"
#include "platform/process/job_control.h"

namespace garland {

namespace {

// The signals from outside that end the program: a handler each here. The
// crash signals have theirs in CrashSignals, which calls the restore.
sigset_t endingFromOutside() {
  return EndingSignals::signals();
}

// Every signal that ends the program: none of them may come between the
// steps of a restore, or of a stop.
sigset_t everyEnd() {
  sigset_t set = EndingSignals::signals();
  addCrashSignals(set);
  return set;
}

// What the signal handlers need. A handler has no other way to reach it, so
// this is the one piece of program-wide state: filled in before the handlers
// are installed, read by them, and only the atomics change afterwards.
struct HandlerState {
  TerminalWriter* writer = nullptr;
  termios saved{};
  std::array<char, TerminalRestore::kMaxRestoreBytes> bytes{};
  std::size_t length = 0;
  std::array<char, TerminalRestore::kMaxRestoreBytes> setUpBytes{};
  std::size_t setUpLength = 0;
  int pipeRead = -1;
  int pipeWrite = -1;
  std::atomic<bool> armed{false};
  std::atomic<bool> resized{false};
  std::atomic<bool> inUse{false};
  std::array<struct sigaction, NSIG> previous{};  // by signal
  struct sigaction previousResize {};
  struct sigaction previousContinue {};
  struct sigaction previousStop {};
  // The hand-over of an end from another thread (endBySignal).
  pthread_t owner{};
  std::mutex handOver;  // held while a hand-over is queued, and by the destructor
  struct sigaction previousHandOver {};
};

HandlerState& state() {
  static HandlerState s;
  return s;
}

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");

// How long a restore waits, in all, for the output under way to end and
// for the terminal to take the restore bytes: a terminal that does not read
// must not keep the program from ending.
constexpr long kRestoreWaitNs = 500'000'000;

// Puts the terminal back, once. Output of other threads stops first: a
// write under way may end (a while), none starts afterwards. Async-signal-safe.
void restoreOnce() {
  HandlerState& s = state();
  if (s.armed.exchange(false)) {
    s.writer->close(std::string_view(s.bytes.data(), s.length),
                    TerminalWriter::monotonicNow() + kRestoreWaitNs);
    ::tcsetattr(s.writer->fd(), TCSANOW, &s.saved);
  }
}

void onEndingSignal(int sig) {
  const int savedErrno = errno;
  restoreOnce();
  errno = savedErrno;
  // The handler was reset to the default action on entry (SA_RESETHAND).
  // The signal is blocked while the handler runs: sa_mask holds every ending
  // signal, this one too, so SA_NODEFER changes nothing. Raised again, it
  // stays pending until the handler returns and the mask from before is
  // back; then it ends the program the way it would have.
  ::raise(sig);
}

// On the thread that owns the terminal: an end handed over by endBySignal.
// The same signal from outside ends the program too, as a crash does: a
// handler can do no more.
void onHandOver(int sig, siginfo_t* info, void*) {
  if (info->si_code != SI_QUEUE || info->si_pid != ::getpid()) endAfterCrashActions(sig);
  const int ending = info->si_value.sival_int;
  if (!EndingSignals::ends(ending)) return;
  restoreOnce();
  raiseWithDefaultAction(ending);
}

void restoreAtACrash(void*) {
  restoreOnce();
}

// Asks the terminal for a repaint of everything. Async-signal-safe.
void wakeForRepaint() {
  HandlerState& s = state();
  s.resized.store(true);
  const char byte = 'r';
  [[maybe_unused]] const ssize_t n = ::write(s.pipeWrite, &byte, 1);  // a full pipe is fine
}

void onResize(int) {
  const int savedErrno = errno;
  wakeForRepaint();
  errno = savedErrno;
}

// Stops the process as SIGTSTP's default action does, and returns once it
// is continued; at once when the kernel discards the stop. Async-signal-safe.
void stopWithDefaultAction() {
  struct sigaction ours {};
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGTSTP, &fallback, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &only, &before);
  // Taken before raise returns: the whole process stops here.
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

// A stop from outside (kill -TSTP). Where the group can be stopped, the
// terminal is put back as at the end, but the writer only waits, closed,
// until the continue: then the program's modes and the set-up bytes come
// back and everything is repainted. Where nobody could continue the
// program, the stop is ignored and the screen stays as it is.
void onStop(int) {
  HandlerState& s = state();
  const int savedErrno = errno;
  if (canThisProcessBeStopped()) {
    // Not armed: the terminal is being put back already; only the stop is left.
    const bool terminal = s.armed.load();
    termios programModes{};
    const bool haveModes = terminal && ::tcgetattr(s.writer->fd(), &programModes) == 0;
    if (terminal) {
      s.writer->close(std::string_view(s.bytes.data(), s.length),
                      TerminalWriter::monotonicNow() + kRestoreWaitNs);
      ::tcsetattr(s.writer->fd(), TCSANOW, &s.saved);
    }
    stopWithDefaultAction();
    // An ending signal is blocked here, but a crash on another thread may
    // have put the terminal back meanwhile: then it stays so.
    if (terminal && s.armed.load()) {
      if (haveModes) ::tcsetattr(s.writer->fd(), TCSANOW, &programModes);
      s.writer->reopen(std::string_view(s.setUpBytes.data(), s.setUpLength),
                       TerminalWriter::monotonicNow() + kRestoreWaitNs);
    }
    // Also when the kernel discarded the stop after all: the screen was
    // left for a moment.
    wakeForRepaint();
  }
  errno = savedErrno;
}

}  // namespace

TerminalRestore::TerminalRestore(TerminalWriter& writer, const termios& saved,
                                 std::string_view restoreBytes, std::string_view setUpBytes) {
  HandlerState& s = state();
  if (s.inUse.exchange(true)) throw std::logic_error("TerminalRestore: already in use");
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    s.inUse.store(false);
    throw std::runtime_error("TerminalRestore: cannot create the resize pipe");
  }
  s.pipeRead = fds[0];
  s.pipeWrite = fds[1];
  s.writer = &writer;
  s.saved = saved;
  s.length = std::min(restoreBytes.size(), s.bytes.size());
  std::memcpy(s.bytes.data(), restoreBytes.data(), s.length);
  s.setUpLength = std::min(setUpBytes.size(), s.setUpBytes.size());
  std::copy_n(setUpBytes.begin(), s.setUpLength, s.setUpBytes.begin());
  s.resized.store(false);
  s.armed.store(true);

  struct sigaction ending {};
  ending.sa_handler = onEndingSignal;
  ending.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  // No ending signal, this one included, may interrupt the restore.
  ending.sa_mask = everyEnd();
  const sigset_t fromOutside = endingFromOutside();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&fromOutside, sig) == 1)
      ::sigaction(sig, &ending, &s.previous[static_cast<std::size_t>(sig)]);
  }

  struct sigaction resize {};
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, &s.previousResize);
  // A stopped program finds the screen as the shell left it: continuing
  // repaints everything, as a resize does.
  ::sigaction(SIGCONT, &resize, &s.previousContinue);

  struct sigaction stop {};
  stop.sa_handler = onStop;
  stop.sa_flags = SA_RESTART;
  // Neither an end nor a hand-over comes between the restore and the set-up.
  stop.sa_mask = everyEnd();
  sigaddset(&stop.sa_mask, SIGRTMIN);
  ::sigaction(SIGTSTP, &stop, &s.previousStop);
  // A stop that whoever started the program ignores stays ignored.
  if (s.previousStop.sa_handler == SIG_IGN) ::sigaction(SIGTSTP, &s.previousStop, nullptr);

  s.owner = ::pthread_self();
  struct sigaction handOver {};
  handOver.sa_sigaction = onHandOver;
  handOver.sa_flags = SA_SIGINFO;
  handOver.sa_mask = everyEnd();
  ::sigaction(SIGRTMIN, &handOver, &s.previousHandOver);
  crash_.emplace(restoreAtACrash, nullptr);
}

TerminalRestore::~TerminalRestore() {
  HandlerState& s = state();
  // An end being handed over keeps this lock until the program is gone.
  const std::scoped_lock lock(s.handOver);
  ::sigaction(SIGRTMIN, &s.previousHandOver, nullptr);
  s.armed.store(false);
  crash_.reset();
  const sigset_t fromOutside = endingFromOutside();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&fromOutside, sig) == 1)
      ::sigaction(sig, &s.previous[static_cast<std::size_t>(sig)], nullptr);
  }
  ::sigaction(SIGWINCH, &s.previousResize, nullptr);
  ::sigaction(SIGCONT, &s.previousContinue, nullptr);
  ::sigaction(SIGTSTP, &s.previousStop, nullptr);
  ::close(s.pipeRead);
  ::close(s.pipeWrite);
  s.pipeRead = s.pipeWrite = -1;
  s.inUse.store(false);
}

int TerminalRestore::resizeFd() const {
  return state().pipeRead;
}

bool TerminalRestore::resizePending() const {
  return state().resized.load();
}

bool TerminalRestore::takeResize() {
  HandlerState& s = state();
  bool any = s.resized.exchange(false);
  std::array<char, 64> sink{};
  while (::read(s.pipeRead, sink.data(), sink.size()) > 0) any = true;
  return any;
}

void TerminalRestore::endBySignal(int sig) {
  HandlerState& s = state();
  std::unique_lock lock(s.handOver);
  if (s.inUse.load() && EndingSignals::ends(sig)) {
    if (::pthread_equal(s.owner, ::pthread_self()) != 0) {
      restoreOnce();
    } else {
      sigval value{};
      value.sival_int = sig;
      if (::pthread_sigqueue(s.owner, SIGRTMIN, value) == 0) {
        // The owner ends the program; the lock keeps the terminal's
        // teardown from getting in between.
        for (;;) ::pause();
      }
      restoreOnce();
    }
  }
  lock.unlock();
  raiseWithDefaultAction(sig);
}

void TerminalRestore::disarm() {
  state().armed.store(false);
}

}  // namespace garland
