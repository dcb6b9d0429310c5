// System: the program's single instances (screen, keyboard buffer, devices,
// fragment table, settings, working times, player, screens' helpers) built
// over one Platform, with the Context that hands them to the screens. Every
// run of the program, and every test, gets a fresh one.
#pragma once

#include <filesystem>

#include "boundary/platform.h"
#include "boundary/timer.h"
#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "devices/clock.h"
#include "devices/lamp_port.h"
#include "devices/speaker.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "files/working_times.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"
#include "show/player.h"

namespace garland {

// A timer that brings the screen up to date before it sleeps, so that the
// operator sees everything drawn before a pause or a tone wait.
class PresentingTimer final : public Timer {
 public:
  PresentingTimer(Screen& screen, Timer& timer) : screen_(screen), timer_(timer) {}
  TimePoint now() override { return timer_.now(); }
  void sleepUntil(TimePoint deadline) override;

 private:
  Screen& screen_;
  Timer& timer_;
};

class System {
 public:
  // The data files are in `dataDirectory`; `journals` is where an in-place
  // save keeps its journal when that directory takes no new names; `lock`,
  // when given, holds the show's files for the saves.
  System(Platform platform, const std::filesystem::path& dataDirectory,
         const std::filesystem::path& journals = {}, ShowLock* lock = nullptr);
  System(const System&) = delete;
  System& operator=(const System&) = delete;
  ~System() = default;

  Platform platform;
  Screen screen;
  KeyboardBuffer keys;
  PresentingTimer presentingTimer;
  LampPort lampPort;
  Speaker speaker;
  Clock clock;
  FragmentTable table;
  Settings settings;
  WorkingTimes times;
  ScreenFurniture furniture;
  ClockBox clockBox;
  SoundCue cues;
  Player player;
  Context context;
};

}  // namespace garland
