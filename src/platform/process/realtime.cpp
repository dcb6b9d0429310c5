/*
 * Puts the calling thread under SCHED_FIFO, at the wanted priority or the lower one RLIMIT_RTPRIO
 * allows, and shortens its timer slack. The probe and the lasting switch go through the same
 * helper, so both meet the same refusals.
 */
#include "platform/process/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <system_error>

namespace garland {

namespace {

// The priority the process may have: kPriority, or less where RLIMIT_RTPRIO
// allows less (root and CAP_SYS_NICE are not bound by it).
int priorityFor(int wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur > 0 && static_cast<rlim_t>(wanted) > limit.rlim_cur) {
    return static_cast<int>(limit.rlim_cur);
  }
  return wanted;
}

int setFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  // The full priority is tried first because a privileged thread may exceed the limit. With a
  // limit of 5 and 10 wanted, EPERM leads to a second try at 5; with a limit of 0 nothing lower is
  // tried and EPERM stands.
  if (result == EPERM && priority != priorityFor(priority)) {
    param.sched_priority = priorityFor(priority);
    result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  return result;
}

}  // namespace

bool RealtimeScheduling::allowed(std::string& why) {
  int policy = SCHED_OTHER;
  sched_param before{};
  pthread_getschedparam(pthread_self(), &policy, &before);
  const int result = setFifo(kPriority);
  if (result != 0) {
    why = result == EPERM ? "not allowed (needs root, CAP_SYS_NICE or an RLIMIT_RTPRIO above 0)"
                          : std::generic_category().message(result);
    return false;
  }
  // Without this the caller would stay under SCHED_FIFO after a mere probe.
  pthread_setschedparam(pthread_self(), policy, &before);
  return true;
}

bool RealtimeScheduling::enter() {
  return setFifo(kPriority) == 0;
}

void RealtimeScheduling::tightenWakeups() {
  prctl(PR_SET_TIMERSLACK, 1UL);
}

}  // namespace garland
