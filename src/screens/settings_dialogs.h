// The dialogs of the main screen that change the settings: the speed typed
// in place in the main frame, and the choice of the output port.
#pragma once

#include "screens/next_step.h"

namespace garland {

struct Context;

class SpeedDialog {
 public:
  explicit SpeedDialog(Context& context) : context_(context) {}
  // Always ends in the main screen drawn anew.
  NextStep run();

 private:
  Context& context_;
};

class PortDialog {
 public:
  explicit PortDialog(Context& context) : context_(context) {}
  // Returns to the idle loop.
  void run();

 private:
  Context& context_;
};

}  // namespace garland
