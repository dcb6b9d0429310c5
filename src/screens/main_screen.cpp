#include "screens/main_screen.h"

#include "console/console.h"
#include "core/cp866.h"
#include "devices/lamp_port.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/exit_dialog.h"
#include "screens/flush_keys.h"
#include "screens/screen_furniture.h"
#include "screens/settings_dialogs.h"
#include "show/player.h"

namespace garland {

NextStep MainScreen::enter() {
  Console& console = context_.console;
  ScreenFurniture& furniture = context_.furniture;

  furniture.drawTitleBar();
  furniture.drawFrame(3, 5, 14, 50, 0, 7);

  console.moveCursor(3, 7);
  console.setColors(0, 7);
  console.printLine("┤ Основная  работа ├"_cp);

  console.moveCursor(14, 7);
  console.setColors(0, 7);
  console.print("┤ Скорость фрагментов "_cp);
  console.printField("###", static_cast<double>(context_.settings.speed));
  console.printLine(" ├"_cp);

  console.moveCursor(8, 10);
  console.setColors(8, 7);
  console.printLine("■■■■■■■■■■■■■■■■"_cp);

  context_.clockBox.draw();
  furniture.showPort();
  furniture.drawKeyHelp();

  console.moveCursor(10, 10);
  console.setColors(0, 7);
  console.printLine("Фрагмент  - "_cp);

  console.moveCursor(11, 10);
  console.setColors(0, 7);
  console.print("Всего фр. - "_cp);
  console.setColors(1, 7);
  // The count from before the reload below.
  console.printFieldLine("####", context_.table.groupCount - 1);

  context_.table.reload();
  context_.player.delayValue = 300;
  keyText_ = context_.player.play();
  flushKeys(console);
  return NextStep::kIdleLoop;
}

NextStep MainScreen::idleLoop() {
  for (;;) {
    keyText_ = context_.clockBox.waitForKey();

    // The tests follow one another on the same key text; "0" plays a show
    // whose stopping SPACE is then dispatched below.
    if (keyText_.is('0')) {
      context_.table.reload();
      context_.player.delayValue = 300;
      keyText_ = context_.player.play();
    }
    // "T": the working time has no action.
    if (keyText_.isLetter('E')) return NextStep::kEditor;
    if (keyText_.isLetter('S')) return NextStep::kSpeedDialog;
    if (keyText_.isLetter('P')) PortDialog(context_).run();
    if (keyText_.is(ch::kSpace)) {
      context_.lampPort.write(static_cast<double>(context_.settings.portAddress), 0);
      return NextStep::kMainScreen;
    }
    if (keyText_.is(ch::kEsc)) {
      if (ExitDialog(context_).run() == ExitDialog::Answer::kExit) return NextStep::kExit;
    }
  }
}

}  // namespace garland
