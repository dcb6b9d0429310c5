/*
 * Wires the console, devices, data files and player over one Platform, and gives waits a timer
 * that presents the screen before sleeping and restarts the frame interval afterwards.
 */
#include "app/system.h"

namespace garland {

void PresentingTimer::sleepUntil(TimePoint deadline) {
  screen_.present();
  timer_.sleepUntil(deadline);
  screen_.restartFrame();
}

// Members are built in the class's declaration order, not this list's; keep screen above keys, and
// player above context, so constructors receive finished objects.
System::System(Platform platform_, const std::filesystem::path& dataDirectory,
               const std::filesystem::path& journals, ShowLock* lock)
    : platform(platform_),
      screen(platform.terminal, platform.timer),
      keys(platform.terminal, platform.timer, screen),
      presentingTimer(screen, platform.timer),
      lampPort(platform.port),
      speaker(platform.sound, presentingTimer),
      clock(platform.wallClock),
      table(dataDirectory, journals, lock),
      settings(dataDirectory, journals, lock),
      times(dataDirectory),
      furniture(screen, table, settings),
      clockBox(screen, keys, furniture, clock),
      cues(speaker),
      player(screen, keys, clockBox, lampPort, table, settings, presentingTimer),
      context{screen,   keys,  furniture, clockBox, cues,
              lampPort, table, settings,  player,   presentingTimer} {}

}  // namespace garland
