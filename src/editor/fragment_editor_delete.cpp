// The delete dialog (key Del): one fragment removed after a confirmation,
// or, for the number -1, the whole file replaced by the base show.
#include "console/keyboard_buffer.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "editor/fragment_editor.h"
#include "editor/fragment_splice.h"
#include "files/fragment_table.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/flush_keys.h"
#include "screens/placed_text.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

// Asks for a number, shows the fragment and asks again before touching the show. A refusal returns
// kReset, which takes the list back to fragment 0; a deletion returns kRedrawList, which keeps
// topNumber.
FragmentEditor::Reentry FragmentEditor::deleteFragment() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  FragmentTable& table = context_.table;
  ScreenFurniture& furniture = context_.furniture;

  double n = 0;  // the typed number, single precision as typed
  for (;;) {
    // Drawn inside the loop, so a refused number is wiped with the whole dialog and the attention
    // cue is given again.
    furniture.drawFrame(19, 25, 28, 70, 14, 3);
    flushKeys(keys);
    context_.cues.attention();
    static constexpr PlacedText kTexts[] = {
        {19, 27, 14, 3, "┤ Удаление фрагмента ├"_cp, true},
        {21, 27, 14, 3, "Введите <"_cp, false},
        {21, 36, 12, 3, "-1", false},
        {21, 38, 14, 3, "> для удаления всего файла"_cp, true},
    };
    writeTexts(screen, kTexts);

    screen.moveCursor(23, 38);
    n = static_cast<double>(inputNumber(screen, keys, "No. фрагмента - "_cp));
    // Tested before the range check, which would refuse -1. In an empty show last() is -1 too, so
    // this is the one answer that leaves the loop.
    if (n == -1) return confirmDeleteAll();
    if (n >= 0 && n <= last()) break;
  }
  // Column 54 is where the typed number began: the prompt starts in column 38 and has 16
  // characters.
  screen.moveCursor(23, 54);
  screen.printFieldLine("####", n);
  screen.moveCursor(25, 31);
  // Must come before the removal, while the show text still holds the fragment to be confirmed.
  showFragmentContent(n);

  furniture.drawFrame(27, 30, 33, 72, 14, 4);
  screen.setColors(14, 4);
  screen.moveCursor(29, 40);
  screen.print("Удалить "_cp);
  screen.printNumber(static_cast<float>(n));
  screen.printLine(" фрагмент?"_cp);
  screen.setColors(15, 4);
  screen.moveCursor(31, 40);
  screen.printLine("ENTER - да   ESC - нет"_cp);

  if (!waitAnswer()) {
    context_.cues.cancel();
    return Reentry::kReset;
  }
  furniture.showPleaseWait();
  removeFragmentIn(table.showText, n);
  // Saving and reading back a large show takes a while: keys typed
  // meanwhile pile up no further than the keyboard buffer holds.
  const KeyboardBuffer::Busy busy(context_.keys);
  // The removal above changed the text in memory; it is saved first so that reload reads the
  // shortened show.
  table.save();
  table.reload();
  furniture.showFragmentCount();
  furniture.drawEditorHelp();
  return Reentry::kRedrawList;
}

// Both answers end in kReset. After ENTER the base show has replaced the old one, so the old
// topNumber could point past its end; the reset sets it to 0 and counts the fragments anew.
FragmentEditor::Reentry FragmentEditor::confirmDeleteAll() {
  Screen& screen = context_.screen;
  ScreenFurniture& furniture = context_.furniture;

  furniture.drawFrame(23, 26, 32, 67, 14, 4);
  static constexpr PlacedText kTexts[] = {
      {25, 28, 14, 4, "Вы точно хотите удалить данные файла!?"_cp, true},
      {27, 35, 15, 4, "ENTER - да     ESC - нет"_cp, true},
      {29, 32, 11, 4, "Вместо удаленного будет создан"_cp, true},
      {30, 32, 11, 4, "базовый файл с  27 фрагментами"_cp, true},
  };
  writeTexts(screen, kTexts);

  if (!waitAnswer()) {
    context_.cues.cancel();
    return Reentry::kReset;
  }
  furniture.showPleaseWait();
  context_.table.writeBaseShow();
  screen.hideCursor();
  furniture.showFragmentCount();
  return Reentry::kReset;
}

// Keys other than ENTER and ESC are ignored, so a stray key cannot confirm a deletion.
bool FragmentEditor::waitAnswer() {
  for (;;) {
    const KeyCode key = context_.clockBox.waitForKey();
    if (key.is(ch::kEnter)) return true;
    if (key.is(ch::kEsc)) return false;
  }
}

}  // namespace garland
