// Real-time scheduling for the thread that writes the lamps: with
// SCHED_FIFO the show's pace holds even when every core is busy. Asked for
// with --realtime; allowed for root, with CAP_SYS_NICE or within
// RLIMIT_RTPRIO.
#pragma once

#include <string>

namespace garland {

class RealtimeScheduling {
 public:
  // The priority asked for (kept low: the show needs the CPU only briefly).
  static constexpr int kPriority = 10;

  // Whether this process may run a thread with SCHED_FIFO. Tried on the
  // calling thread and undone at once; `why` gets the reason when not.
  static bool allowed(std::string& why);

  // Puts the calling thread under SCHED_FIFO; false when refused. Threads
  // started afterwards by it inherit the policy, so start them first.
  static bool enter();

  // Lets the calling thread's sleeps end within a microsecond of their
  // deadlines (a timer slack of 1 ns instead of the system's 50 us): the
  // pace of the lamps, with or without real-time scheduling.
  static void tightenWakeups();
};

}  // namespace garland
