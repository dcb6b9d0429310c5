// MainScreen: the 25-row main screen, the start of every show, and the idle
// key loop that dispatches the operator's keys.
#pragma once

#include "core/key_code.h"
#include "screens/next_step.h"

namespace garland {

struct Context;

class MainScreen {
 public:
  explicit MainScreen(Context& context) : context_(context) {}

  // Draws the whole main screen, reloads the table, plays a show, and
  // flushes the keys; then the idle loop.
  NextStep enter();
  // One pass after another until a key sends control elsewhere.
  NextStep idleLoop();

 private:
  Context& context_;
  KeyCode keyText_;
};

}  // namespace garland
