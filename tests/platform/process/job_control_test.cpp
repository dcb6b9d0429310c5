// Job control: a stop can take where some member of the process group (the
// process or an ancestor in its group) has its parent in another group of
// the same session. Over made-up process trees, and over real ones, where
// the kernel's own discard of SIGTSTP to an orphaned group is the measure.
#include "platform/process/job_control.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace garland {
namespace {

struct Process {
  pid_t pid;
  ProcessIds ids;
};

struct TreeCase {
  const char* name;
  std::vector<Process> processes;  // those that can be read; process 20 asks
  bool canStop;
};

bool canStopIn(const std::vector<Process>& processes) {
  std::map<pid_t, ProcessIds> table;
  for (const Process& p : processes) table[p.pid] = p.ids;
  return canBeStopped(20, [&table](pid_t pid, ProcessIds& ids) {
    const auto found = table.find(pid);
    if (found == table.end()) return false;
    ids = found->second;
    return true;
  });
}

TEST(JobControlTest, TheFirstAncestorOutsideTheGroupDecides) {
  // {pid, {parent, group, session}}
  const std::vector<TreeCase> cases = {
      {"a job of an interactive shell", {{20, {10, 20, 10}}, {10, {5, 10, 10}}}, true},
      {"a tmux pane: the session's leader, its parent outside",
       {{20, {10, 20, 20}}, {10, {1, 10, 10}}},
       false},
      {"under a wrapper that leads the session (no shell, no job control)",
       {{20, {15, 15, 15}}, {15, {1, 15, 15}}, {1, {0, 1, 1}}},
       false},
      {"sh -c garland as the job: the shell's child in the job's group",
       {{20, {15, 15, 10}}, {15, {10, 15, 10}}, {10, {5, 10, 10}}},
       true},
      {"two generations down in the job's group",
       {{20, {30, 30, 10}}, {30, {40, 30, 10}}, {40, {10, 30, 10}}, {10, {5, 10, 10}}},
       true},
      {"the job's shell gone: the group's parent now in another session",
       {{20, {15, 15, 10}}, {15, {7, 15, 10}}, {7, {1, 7, 7}}},
       false},
      {"the parent gone since", {{20, {10, 20, 10}}}, false},
      {"no parent to be seen (outside the pid namespace)", {{20, {0, 20, 20}}}, false},
      {"not readable itself", {}, false},
      {"a loop of parents in the group", {{20, {30, 20, 10}}, {30, {20, 20, 10}}}, false},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canStopIn(c.processes), c.canStop);
  }
}

// The shapes of real process trees, each made inside a session of its own
// so that the answers do not depend on how the tests were started.
enum class Shape {
  SessionLeader,    // the process that leads the session
  InLeadersGroup,   // its child, left in its group
  OwnGroup,         // its child, in a group of its own (a job)
  ChildOfOwnGroup,  // the job's child, in the job's group
};

constexpr int kRuleSaysStop = 1;
constexpr int kKernelStopped = 2;
constexpr int kFailed = 4;

// In the process of the shape: the rule's answer, then SIGTSTP with its
// default action, which the kernel discards where the group is orphaned.
[[noreturn]] void probe() {
  const bool rule = canThisProcessBeStopped();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  _exit(rule ? kRuleSaysStop : 0);
}

// In the parent of `child`: its answer, with kKernelStopped when it stopped
// (it is continued then).
int watch(pid_t child) {
  if (child < 0) return kFailed;
  int status = 0;
  if (waitpid(child, &status, WUNTRACED) != child) return kFailed;
  int stopped = 0;
  if (WIFSTOPPED(status)) {
    stopped = kKernelStopped;
    kill(child, SIGCONT);
    if (waitpid(child, &status, 0) != child) return kFailed;
  }
  if (!WIFEXITED(status)) return kFailed;
  return WEXITSTATUS(status) | stopped;
}

// Forks a process that runs `body` and ends with what it returns.
template <typename Body>
pid_t spawn(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int answerOf(Shape shape) {
  return watch(spawn([shape] {
    if (setsid() < 0) return kFailed;
    if (shape == Shape::SessionLeader) probe();
    return watch(spawn([shape] {
      if (shape == Shape::InLeadersGroup) probe();
      if (setpgid(0, 0) != 0) return kFailed;
      if (shape == Shape::OwnGroup) probe();
      return watch(spawn([]() -> int { probe(); }));
    }));
  }));
}

TEST(JobControlTest, TheRuleAgreesWithTheKernelOnRealProcesses) {
  struct RealCase {
    const char* name;
    Shape shape;
    bool canStop;
  };
  const RealCase cases[] = {
      {"the session's leader", Shape::SessionLeader, false},
      {"a child left in the leader's group", Shape::InLeadersGroup, false},
      {"a child in a group of its own", Shape::OwnGroup, true},
      {"a grandchild in that group", Shape::ChildOfOwnGroup, true},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int answer = answerOf(c.shape);
    ASSERT_EQ(answer & kFailed, 0);
    EXPECT_EQ((answer & kRuleSaysStop) != 0, c.canStop) << "the rule";
    EXPECT_EQ((answer & kKernelStopped) != 0, c.canStop) << "the kernel";
  }
}

TEST(JobControlTest, ReadsTheCallingProcessAsTheSystemSeesIt) {
  ProcessIds ids{};
  ASSERT_TRUE(readProcessIds(getpid(), ids));
  EXPECT_EQ(ids.parent, getppid());
  EXPECT_EQ(ids.group, getpgrp());
  EXPECT_EQ(ids.session, getsid(0));
  // The parent's parent comes from /proc: a child of this process reads
  // this process's parent there.
  const pid_t self = getpid();
  const pid_t parent = getppid();
  const int matches = watch(spawn([self, parent] {
    ProcessIds seen{};
    return readProcessIds(self, seen) && seen.parent == parent ? 0 : 1;
  }));
  EXPECT_EQ(matches, 0);
  ProcessIds gone{};
  const pid_t ended = spawn([] { return 0; });
  waitpid(ended, nullptr, 0);
  EXPECT_FALSE(readProcessIds(ended, gone));
}

}  // namespace
}  // namespace garland
