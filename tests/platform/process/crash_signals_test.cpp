// CrashSignals: a crash, raised, from outside or a real fault, runs the
// actions once, in the order they were made, and the program still dies by
// the crash's own signal; without actions the handlers are gone again.
#include "platform/process/crash_signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace garland {
namespace {

struct Said {
  int fd;
  const char* text;
};

void say(void* context) {
  const auto& said = *static_cast<const Said*>(context);
  [[maybe_unused]] const ssize_t n = ::write(said.fd, said.text, std::strlen(said.text));
}

enum class Crash { kRaised, kFromOutside, kFault };

// In a child: two actions, then the crash; what the actions wrote and the
// child's wait status.
std::pair<std::string, int> crashChild(int sig, Crash how) {
  int out[2];
  if (::pipe(out) != 0) return {"", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::close(out[0]);
    const Said lamps{out[1], "<lamps off>"};
    const Said terminal{out[1], "<terminal back>"};
    const CrashAction first(say, const_cast<Said*>(&lamps));
    const CrashAction second(say, const_cast<Said*>(&terminal));
    {
      // Made and gone again: it leaves no trace among the others.
      const Said gone{out[1], "<gone>"};
      const CrashAction third(say, const_cast<Said*>(&gone));
    }
    switch (how) {
      case Crash::kRaised:
        ::raise(sig);
        break;
      case Crash::kFromOutside:
        ::kill(::getpid(), sig);
        break;
      case Crash::kFault: {
        // A page that may not be touched.
        void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
        break;
      }
    }
    ::_exit(99);  // not reached
  }
  ::close(out[1]);
  std::string said;
  char buffer[128];
  for (ssize_t n = 0; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {said, status};
}

TEST(CrashSignals, EachCrashRunsTheActionsInOrderAndEndsByItsSignal) {
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    for (const Crash how : {Crash::kRaised, Crash::kFromOutside}) {
      SCOPED_TRACE(std::string(sigabbrev_np(sig)) + (how == Crash::kRaised ? " raised" : " sent"));
      const auto [said, status] = crashChild(sig, how);
      EXPECT_EQ(said, "<lamps off><terminal back>");
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), sig);
    }
  }
}

TEST(CrashSignals, AFaultRunsTheActionsAndEndsByTheFault) {
  const auto [said, status] = crashChild(SIGSEGV, Crash::kFault);
  EXPECT_EQ(said, "<lamps off><terminal back>");
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(CrashSignals, TheHandlersStayWhileAnActionExistsAndGoWithTheLast) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
  {
    const CrashAction action([](void*) {}, nullptr);
    struct sigaction during {};
    ::sigaction(SIGBUS, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace garland
