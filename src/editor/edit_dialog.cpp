// The edit dialog (key R): one fragment replaced by a typed text.
#include <string>

#include "console/console.h"
#include "console/cp866.h"
#include "editor/fragment_editor.h"
#include "editor/fragment_splice.h"
#include "files/fragment_table.h"
#include "player/context.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

// Asks for a number, shows that fragment, then asks for the replacement. table.showText changes
// after both answers are in, so a way out before that leaves the show as it was.
FragmentEditor::Reentry FragmentEditor::editFragment() {
  Console& console = context_.console;
  FragmentTable& table = context_.table;
  ScreenFurniture& furniture = context_.furniture;

  // Without a whole fragment no number could pass the range check.
  if (table.groupCount < 1) {
    context_.cues.cancel();
    return Reentry::kRedrawList;
  }

  // The frame goes first, because the title on row 18 is written over its top edge.
  furniture.drawFrame(18, 27, 37, 65, 0, 7);
  console.setColors(0, 7);
  console.moveCursor(18, 29);
  console.printLine("┤ Редактирование фрагмента ├"_cp);
  console.setColors(11, 7);
  console.moveCursor(26, 37);
  console.printLine("Вводимые значения:"_cp);
  console.setColors(1, 7);
  console.moveCursor(28, 30);
  console.printLine("если фрагмент начинается с 1 или 0"_cp);
  console.moveCursor(29, 30);
  console.printLine(" - управление лампами. Если с 2 -"_cp);
  console.moveCursor(30, 32);
  console.printLine("управление временем задержки."_cp);
  console.moveCursor(32, 31);
  console.printLine("Отказаться от ввода можно нажав"_cp);
  console.moveCursor(33, 31);
  console.printLine("<ENTER> в поле 'Введите замену'"_cp);
  console.setColors(4, 7);
  console.moveCursor(35, 29);
  console.printLine("Программа не проверяет правильность"_cp);
  console.moveCursor(36, 37);
  console.printLine("введенных значений!"_cp);

  float n = 0;
  for (;;) {
    console.setColors(0, 7);
    console.moveCursor(20, 38);
    n = console.inputNumber("No. фрагмента - "_cp);
    // With 27 fragments last() is 26: 0 to 26 pass, and a number outside that range brings the
    // prompt back.
    if (n >= 0 && n <= last()) break;
  }
  // The prompt starts in column 38 and is 16 characters long, so the typed number began in column
  // 54; the four-place field is written over it.
  console.moveCursor(20, 54);
  console.printFieldLine("####", n);
  console.moveCursor(21, 31);
  showFragmentContent(n);

  console.moveCursor(22, 37);
  const std::string replacement = console.inputText("Введите замену - "_cp);
  if (replacement.empty()) {
    furniture.drawEditorHelp();
    return Reentry::kRedrawList;
  }

  table.showText = replaceFragment(table.showText, n, replacement);
  // Saved before it is read back, or reload would meet the show without the change.
  table.save();
  table.reload();
  furniture.drawEditorHelp();
  return Reentry::kRedrawList;
}

}  // namespace garland
