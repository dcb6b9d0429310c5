#include "files/held_signals.h"

#include <pthread.h>

#include <initializer_list>

namespace garland {

HeldSignals::HeldSignals() {
  sigset_t held;
  sigfillset(&held);
  // A fault in the save itself must still end the program at once.
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    sigdelset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace garland
