// The edit dialog (key R): one fragment replaced by a typed text.
#include <string>

#include "console/keyboard_buffer.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "editor/fragment_editor.h"
#include "editor/fragment_splice.h"
#include "files/fragment_table.h"
#include "screens/context.h"
#include "screens/placed_text.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

FragmentEditor::Reentry FragmentEditor::editFragment() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  FragmentTable& table = context_.table;
  ScreenFurniture& furniture = context_.furniture;

  // Without a whole fragment no number could pass the range check.
  if (table.groupCount < 1) {
    context_.cues.cancel();
    return Reentry::kRedrawList;
  }

  furniture.drawFrame(18, 27, 37, 65, 0, 7);
  static constexpr PlacedText kTexts[] = {
      {18, 29, 0, 7, "┤ Редактирование фрагмента ├"_cp, true},
      {26, 37, 11, 7, "Вводимые значения:"_cp, true},
      {28, 30, 1, 7, "если фрагмент начинается с 1 или 0"_cp, true},
      {29, 30, 1, 7, " - управление лампами. Если с 2 -"_cp, true},
      {30, 32, 1, 7, "управление временем задержки."_cp, true},
      {32, 31, 1, 7, "Отказаться от ввода можно нажав"_cp, true},
      {33, 31, 1, 7, "<ENTER> в поле 'Введите замену'"_cp, true},
      {35, 29, 4, 7, "Программа не проверяет правильность"_cp, true},
      {36, 37, 4, 7, "введенных значений!"_cp, true},
  };
  writeTexts(screen, kTexts);

  double n = 0;  // the typed number, single precision as typed
  for (;;) {
    screen.setColors(0, 7);
    screen.moveCursor(20, 38);
    n = static_cast<double>(inputNumber(screen, keys, "No. фрагмента - "_cp));
    if (n >= 0 && n <= last()) break;
  }
  screen.moveCursor(20, 54);
  screen.printFieldLine("####", n);
  screen.moveCursor(21, 31);
  showFragmentContent(n);

  screen.moveCursor(22, 37);
  const std::string replacement = inputText(screen, keys, "Введите замену - "_cp);
  if (replacement.empty()) {
    furniture.drawEditorHelp();
    return Reentry::kRedrawList;
  }

  replaceFragmentIn(table.showText, n, replacement);
  // Saving and reading back a large show takes a while: keys typed
  // meanwhile pile up no further than the keyboard buffer holds.
  const KeyboardBuffer::Busy busy(context_.keys);
  table.save();
  table.reload();
  furniture.drawEditorHelp();
  return Reentry::kRedrawList;
}

}  // namespace garland
