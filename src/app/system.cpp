#include "app/system.h"

namespace garland {

void PresentingTimer::sleepUntil(TimePoint deadline) {
  console_.present();
  timer_.sleepUntil(deadline);
  console_.restartFrame();
}

System::System(Platform platform_, const std::filesystem::path& dataDirectory)
    : platform(platform_),
      console(platform.terminal, platform.timer),
      presentingTimer(console, platform.timer),
      lampPort(platform.port),
      speaker(platform.sound, presentingTimer),
      clock(platform.wallClock),
      table(dataDirectory),
      settings(dataDirectory),
      times(dataDirectory),
      furniture(console, table, settings),
      clockBox(console, furniture, clock),
      cues(speaker),
      player(console, clockBox, lampPort, table, settings, presentingTimer),
      context{console, furniture, clockBox, cues,   lampPort,
              table,   settings,  times,    player, presentingTimer} {}

}  // namespace garland
