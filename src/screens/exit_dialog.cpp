/*
 * Asks whether to end the program and carries out the answer. ENTER runs shutDown before kExit is
 * returned, so the caller has only to leave; ESC puts the key help back and returns kStay.
 */
#include "screens/exit_dialog.h"

#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "core/key_code.h"
#include "devices/lamp_port.h"
#include "files/settings.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/flush_keys.h"
#include "screens/placed_text.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

ExitDialog::Answer ExitDialog::run() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  context_.furniture.drawFrame(16, 18, 19, 63, 14, 4);
  // Keys typed before the question appeared must not answer it: an earlier ENTER would end the
  // program.
  flushKeys(keys);
  context_.cues.attention();

  static constexpr PlacedText kTexts[] = {
      {17, 33, 14, 4, "Закончить работу?"_cp, true},
      {18, 27, 14, 4, "<", false},
      {18, 28, 15, 4, "ENTER", false},
      {18, 33, 14, 4, "> - да     <"_cp, false},
      {18, 45, 15, 4, "ESC", false},
      {18, 48, 14, 4, "> - нет"_cp, true},
  };
  writeTexts(screen, kTexts);

  // Only ENTER and ESC answer; every other key is dropped.
  for (;;) {
    const KeyCode key = context_.clockBox.waitForKey();
    if (key.is(ch::kEnter)) {
      shutDown(context_);
      return Answer::kExit;
    }
    if (key.is(ch::kEsc)) {
      // This refills rows 16 to 25, which wipes the dialog (rows 16 to 19) and its shadow on row
      // 20.
      context_.furniture.drawKeyHelp();
      context_.cues.cancel();
      return Answer::kStay;
    }
  }
}

void shutDown(Context& context) {
  context.lampPort.write(context.settings.port, 0);
  context.screen.setColors(7, 0);
  context.screen.clearScreen();
}

}  // namespace garland
