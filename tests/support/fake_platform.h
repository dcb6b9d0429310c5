// FakePlatform: the fakes a whole System runs on in the tests (terminal,
// timer, port, sound, local time, keyboard flags), and the Platform over
// them. The fixtures that build a System or an Application derive from it,
// so that a test reaches the fakes as the fixture's own members.
#pragma once

#include "app/system.h"
#include "support/fakes.h"

namespace garland::testing {

struct FakePlatform {
  Platform platform() { return Platform{terminal, port, sound, time, timer, keyboard}; }

  FakeTerminal terminal;
  FakeTimer timer;
  FakePort port;
  FakeSound sound{timer};
  FakeTimeSource time;
  FakeKeyboard keyboard;
};

}  // namespace garland::testing
