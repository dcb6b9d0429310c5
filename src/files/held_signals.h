// HeldSignals: while a save is under way, the signals from outside wait. A
// signal that ends the program (SIGTERM, SIGHUP, SIGINT, and the hand-over
// of such an end to the thread that saves) is acted on once the save is
// whole, so it never cuts a data file short; the crash signals stay
// unblocked, as they must. SIGKILL and a power loss are the journal's
// business.
#pragma once

#include <signal.h>

namespace garland {

class HeldSignals {
 public:
  // Holds every asynchronous signal in the calling thread.
  HeldSignals();
  // Lets them through again: one that came meanwhile is delivered now.
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace garland
