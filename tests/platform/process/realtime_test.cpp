// Real-time scheduling of the lamp thread: refused without the right, and
// within RLIMIT_RTPRIO when that is all the process has.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <string>

#include "platform/process/realtime.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

// "POLICY PRIORITY" of the calling thread.
std::string schedulingNow() {
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return std::string(policy == SCHED_FIFO ? "fifo" : "other") + " " +
         std::to_string(param.sched_priority);
}

// Runs the checks as an unprivileged user whose RLIMIT_RTPRIO is `limit`.
std::string withRealtimeLimit(rlim_t limit) {
  return testing::inChild([limit] {
    const rlimit value{limit, limit};
    if (setrlimit(RLIMIT_RTPRIO, &value) != 0) return std::string("<no rlimit>");
    return testing::asUnprivileged([] {
      std::string why;
      const bool allowed = RealtimeScheduling::allowed(why);
      const std::string after = schedulingNow();  // the probe is undone
      const bool entered = RealtimeScheduling::enter();
      return std::string(allowed ? "allowed" : "refused") + "|" + why + "|" + after + "|" +
             (entered ? "entered" : "not entered") + "|" + schedulingNow();
    });
  });
}

TEST(RealtimeScheduling, RefusedWithoutTheRightAndSaysWhy) {
  const std::string got = withRealtimeLimit(0);
  if (got == "<no rlimit>") GTEST_SKIP() << "RLIMIT_RTPRIO cannot be set here";
  EXPECT_EQ(got,
            "refused|not allowed (needs root, CAP_SYS_NICE or an RLIMIT_RTPRIO above 0)|other "
            "0|not entered|other 0");
}

TEST(RealtimeScheduling, WithinRlimitRtprioThePriorityIsTheLimit) {
  static_assert(RealtimeScheduling::kPriority > 5);
  const std::string got = withRealtimeLimit(5);
  if (got == "<no rlimit>") GTEST_SKIP() << "raising RLIMIT_RTPRIO needs CAP_SYS_RESOURCE";
  EXPECT_EQ(got, "allowed||other 0|entered|fifo 5");
}

}  // namespace
}  // namespace garland
