#include "screens/main_screen.h"

#include "console/keyboard_buffer.h"
#include "console/screen.h"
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
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  ScreenFurniture& furniture = context_.furniture;

  furniture.drawTitleBar();
  furniture.drawFrame(3, 5, 14, 50, 0, 7);

  screen.moveCursor(3, 7);
  screen.setColors(0, 7);
  screen.printLine("┤ Основная  работа ├"_cp);

  screen.moveCursor(14, 7);
  screen.setColors(0, 7);
  screen.print("┤ Скорость фрагментов "_cp);
  screen.printField("###", static_cast<double>(context_.settings.speed));
  screen.printLine(" ├"_cp);

  screen.moveCursor(8, 10);
  screen.setColors(8, 7);
  screen.printLine("■■■■■■■■■■■■■■■■"_cp);

  context_.clockBox.draw();
  furniture.showPort();
  furniture.drawKeyHelp();

  screen.moveCursor(10, 10);
  screen.setColors(0, 7);
  screen.printLine("Фрагмент  - "_cp);

  screen.moveCursor(11, 10);
  screen.setColors(0, 7);
  screen.print("Всего фр. - "_cp);
  screen.setColors(1, 7);
  // The count from before the reload below.
  screen.printFieldLine("####", context_.table.groupCount - 1);

  // The file is the master copy; one that is still as it was read need not
  // be read again (at start-up it was read a moment ago).
  context_.table.refresh();
  context_.player.delayValue = 300;
  keyText_ = context_.player.play();
  flushKeys(keys);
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
      context_.lampPort.write(context_.settings.port, 0);
      return NextStep::kMainScreen;
    }
    if (keyText_.is(ch::kEsc)) {
      if (ExitDialog(context_).run() == ExitDialog::Answer::kExit) return NextStep::kExit;
    }
  }
}

}  // namespace garland
