#include "app/application.h"

#include "editor/fragment_editor.h"
#include "screens/main_screen.h"
#include "screens/settings_dialogs.h"

namespace garland {

int Application::run() {
  System& s = system_;
  try {
    s.console.setTextMode(25);
    s.console.clearScreen();
    s.table.rebuild();
    s.settings.load();
    s.times.load();
    s.platform.keyboard.setNumLock();

    MainScreen mainScreen(s.context);
    NextStep next = NextStep::kMainScreen;
    for (;;) {
      switch (next) {
        case NextStep::kMainScreen:
          next = mainScreen.enter();
          break;
        case NextStep::kIdleLoop:
          next = mainScreen.idleLoop();
          break;
        case NextStep::kEditor:
          next = FragmentEditor(s.context).run();
          break;
        case NextStep::kSpeedDialog:
          next = SpeedDialog(s.context).run();
          break;
        case NextStep::kExit:
          s.console.present();
          s.speaker.stopAll();
          return 0;
      }
    }
  } catch (const FatalError& error) {
    s.console.fatalErrorReport(error);
  } catch (const BreakRequest&) {
    s.console.breakReport();
  }
  s.speaker.stopAll();
  return 1;
}

}  // namespace garland
