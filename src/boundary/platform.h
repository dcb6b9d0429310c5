// Platform: the program's whole outside world as one bundle of the
// boundary's interfaces. The Linux realisations (or the tests' fakes) fill
// it; the system is built over it.
#pragma once

#include "boundary/keyboard.h"
#include "boundary/port_output.h"
#include "boundary/sound_output.h"
#include "boundary/terminal.h"
#include "boundary/time_source.h"
#include "boundary/timer.h"

namespace garland {

struct Platform {
  Terminal& terminal;
  PortOutput& port;
  SoundOutput& sound;
  TimeSource& wallClock;
  Timer& timer;
  Keyboard& keyboard;
};

}  // namespace garland
