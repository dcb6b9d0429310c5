#include "platform/process/quiet_thread.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace garland {

std::thread startQuietThread(std::function<void()> body) {
  sigset_t quiet;
  sigfillset(&quiet);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&quiet, sig);
  sigset_t before;
  // A new thread starts with the mask of the thread that creates it.
  pthread_sigmask(SIG_BLOCK, &quiet, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace garland
