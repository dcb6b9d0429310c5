// Job control: whether a stop by SIGTSTP can take in this process, that is,
// whether its process group is not orphaned.
//
// A group is orphaned when no member has a parent in another group of the
// same session: nobody is left who could continue it (a job-control shell
// keeps each job in a group of its own, in the shell's session). Linux
// discards SIGTSTP with its default action sent to an orphaned group, while
// a SIGSTOP would stop it for good. A program started straight in a tmux
// pane, by a service manager or over ssh without a shell's job control is
// the leader of a session whose parent lies outside it: its group is
// orphaned.
//
// The members looked at are the process itself and its ancestors in its own
// group (a job such as `sh -c garland`, or a script the shell started as the
// job): the first ancestor outside the group decides. It keeps the group
// when it is in the same session. Other members are not searched for: the
// members of one job descend from the same ancestors. Where the kernel sees
// it otherwise (a parent that is the system's init does not count for it),
// it discards the stop all the same, and the caller finds itself not stopped.
#pragma once

#include <sys/types.h>

namespace garland {

// The ids of one process, as job control sees them.
struct ProcessIds {
  pid_t parent = 0;  // 0: none that can be seen (outside the pid namespace)
  pid_t group = 0;
  pid_t session = 0;
};

// The ids of process `pid` of the running system, from getpgid, getsid and
// /proc/PID/stat (getppid for the calling process); false when the process
// is gone or its parent cannot be read. Only system calls: async-signal-safe.
bool readProcessIds(pid_t pid, ProcessIds& ids);

// Whether a stop of the group of process `self` can take. `read(pid, ids)`
// gives the ids of a process as readProcessIds does; a process it cannot
// read counts as outside the session. Async-signal-safe when `read` is.
template <typename Read>
bool canBeStopped(pid_t self, Read&& read) {
  ProcessIds own{};
  if (!read(self, own)) return false;
  // The ancestors in one's own group are few: a bound keeps a reader that
  // sees a loop from walking for ever.
  constexpr int kMostAncestors = 64;
  ProcessIds member = own;
  for (int i = 0; i < kMostAncestors && member.parent > 0; ++i) {
    ProcessIds parent{};
    if (!read(member.parent, parent) || parent.session != own.session) return false;
    if (parent.group != own.group) return true;
    member = parent;
  }
  return false;
}

// canBeStopped for the calling process, on the running system.
// Async-signal-safe.
bool canThisProcessBeStopped();

}  // namespace garland
