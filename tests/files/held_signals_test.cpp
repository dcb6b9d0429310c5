// While a save is under way, signals from outside wait and come after it;
// the crash signals are never held.
#include "files/held_signals.h"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>

namespace garland {
namespace {

// What the handler saw: a handler has no other way to tell the test.
std::atomic<int> delivered{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void countDelivery(int) {
  delivered.fetch_add(1);
}

TEST(HeldSignals, ASignalThatComesDuringASaveIsDeliveredWhenTheSaveIsDone) {
  struct sigaction count {};
  count.sa_handler = countDelivery;
  sigemptyset(&count.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &count, &before), 0);
  delivered.store(0);
  {
    const HeldSignals held;
    raise(SIGUSR1);
    EXPECT_EQ(delivered.load(), 0) << "held while the save runs";
  }
  EXPECT_EQ(delivered.load(), 1) << "delivered once it is done";
  sigaction(SIGUSR1, &before, nullptr);
}

TEST(HeldSignals, EndingSignalsAreHeldAndCrashSignalsAreNotAndTheMaskComesBack) {
  sigset_t outside;
  pthread_sigmask(SIG_SETMASK, nullptr, &outside);
  {
    const HeldSignals held;
    sigset_t inside;
    pthread_sigmask(SIG_SETMASK, nullptr, &inside);
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGWINCH})
      EXPECT_EQ(sigismember(&inside, sig), 1) << sigabbrev_np(sig);
    EXPECT_EQ(sigismember(&inside, SIGRTMIN), 1) << "the hand-over of an end waits too";
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      EXPECT_EQ(sigismember(&inside, sig), 0) << sigabbrev_np(sig);
  }
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig = 1; sig < NSIG; ++sig)
    EXPECT_EQ(sigismember(&after, sig), sigismember(&outside, sig)) << sig;
}

}  // namespace
}  // namespace garland
