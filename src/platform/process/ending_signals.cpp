/*
 * Turns process-ending signals into work on an ordinary thread. The signals are blocked first, so
 * they stay pending until the watching thread reads them from a signalfd and passes the number to
 * the owner's end action. If that action returns, the signal's default action is restored and
 * raised. An eventfd carries the destructor's request to stop the same poll loop.
 */
#include "platform/process/ending_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

sigset_t endingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                        SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT})
    sigaddset(&set, sig);
  // SIGRTMIN hands an end over to the terminal's thread (TerminalRestore).
  for (int sig = SIGRTMIN + 1; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

void failTheWriteAlone(int) {}

// SIGPIPE and SIGXFSZ come with a write that fails: the error is enough.
void holdWriteFailures() {
  struct sigaction none {};
  none.sa_handler = failTheWriteAlone;
  none.sa_flags = SA_RESTART;
  sigemptyset(&none.sa_mask);
  for (const int sig : {SIGPIPE, SIGXFSZ}) {
    struct sigaction before {};
    // A write failure that whoever started the program ignores stays so.
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(sig, &none, nullptr);
  }
}

// Ends the program as `sig` does by default, from this thread.
[[noreturn]] void endByDefaultAction(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // The thread inherited a mask that blocks `sig`. Still blocked, the raise would only leave it
  // pending, and SIGTERM (15) would end as exit status 143 instead of a death by signal.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action of `sig` ends the program
}

}  // namespace

void EndingSignals::block() {
  const sigset_t set = endingSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  holdWriteFailures();
}

sigset_t EndingSignals::signals() {
  return endingSet();
}

bool EndingSignals::ends(int sig) {
  const sigset_t set = endingSet();
  return sig > 0 && sig < NSIG && sigismember(&set, sig) == 1;
}

EndingSignals::EndingSignals(EndAction end) : end_(std::move(end)) {
  // Must come before signalfd: a signal that is not blocked takes its default action instead of
  // waiting to be read.
  block();
  const sigset_t set = endingSet();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  // The destructor does not run when a constructor throws, so whichever descriptor did open is
  // closed here.
  if (signalFd_ < 0 || stopFd_ < 0) {
    if (signalFd_ >= 0) close(signalFd_);
    if (stopFd_ >= 0) close(stopFd_);
    throw std::runtime_error("cannot watch for ending signals");
  }
  thread_ = startQuietThread([this] { watch(); });
}

EndingSignals::~EndingSignals() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
  // Joined before the closes, because watch() still polls both descriptors until it sees the stop.
  thread_.join();
  close(signalFd_);
  close(stopFd_);
  const sigset_t set = endingSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void EndingSignals::watch() {
  std::array<pollfd, 2> fds{{{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stopping wins when both are ready: the unread signal stays pending until the destructor
    // unblocks it.
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info{};
    if (read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    const int sig = static_cast<int>(info.ssi_signo);
    if (end_) end_(sig);
    endByDefaultAction(sig);
  }
}

}  // namespace garland
