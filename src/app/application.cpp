/*
 * Sets up the screen and the data files, then passes control between the main screen, the editor
 * and the speed dialog, each step returning the NextStep to run after it. kExit ends the loop with
 * status 0; an exception caught in run ends it with status 1. Errors go through report, which
 * keeps the line that errorLine hands out later, while a break leaves that line empty.
 */
#include "app/application.h"

#include <exception>
#include <new>
#include <string>

#include "console/error_report.h"
#include "core/directory_name.h"
#include "core/printable.h"
#include "editor/fragment_editor.h"
#include "screens/main_screen.h"
#include "screens/settings_dialogs.h"

namespace garland {

namespace {

std::string errorLineFor(const FatalError& error) {
  std::string line = "garland: ";
  if (!error.file().empty()) {
    line += printable(error.file().filename().string());
    line += " in ";
    line += printable(directoryName(error.file().parent_path()));
    line += ": ";
  }
  line += error.what();
  return line;
}

}  // namespace

void Application::report(const FatalError& error) {
  errorLine_ = errorLineFor(error);
  fatalErrorReport(system_.screen, system_.keys, system_.platform.timer, error, [this] {
    // The callback is optional, and calling an empty std::function would throw.
    if (errorShown_) errorShown_(errorLine_);
  });
}

int Application::run() {
  System& s = system_;
  // bad_alloc derives from std::exception, so the general handler has to stay last.
  try {
    s.screen.setTextMode(25);
    s.screen.clearScreen();
    s.table.rebuild();
    s.settings.load();
    s.times.load();
    s.platform.keyboard.setNumLock();

    // One MainScreen serves the whole loop; the editor and the speed dialog are built anew at each
    // visit.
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
          s.screen.present();
          s.speaker.stopAll();
          return 0;
      }
    }
  } catch (const FatalError& error) {
    report(error);
  } catch (const std::bad_alloc&) {
    // What was being built is gone again: there is room for the report.
    report(FatalError(message::kOutOfMemory));
  } catch (const BreakRequest&) {
    breakReport(s.screen, s.keys, s.platform.timer);
  } catch (const std::exception& error) {
    // A failure of the system beneath (a thread that cannot start, say) is
    // reported like the program's own errors.
    report(FatalError(error.what()));
  }
  s.speaker.stopAll();
  return 1;
}

}  // namespace garland
