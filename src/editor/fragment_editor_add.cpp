// The add dialog (key Ins): a typed text inserted after a fragment.
#include <string>

#include "console/console.h"
#include "core/cp866.h"
#include "editor/fragment_editor.h"
#include "editor/fragment_splice.h"
#include "files/fragment_table.h"
#include "screens/context.h"
#include "screens/flush_keys.h"
#include "screens/screen_furniture.h"

namespace garland {

namespace {

constexpr double kHighestAddNumber = 1500;
constexpr auto kAfterPrompt = "После фрагмента No. - "_cp;

}  // namespace

FragmentEditor::Reentry FragmentEditor::addFragment() {
  Console& console = context_.console;
  FragmentTable& table = context_.table;
  ScreenFurniture& furniture = context_.furniture;

  furniture.drawFrame(18, 28, 29, 60, 7, 1);
  flushKeys(console);
  console.setColors(7, 1);
  console.moveCursor(18, 30);
  console.printLine("┤ Добавление фрагмента ├"_cp);

  // An empty show has no fragment to add after; 0 then puts the text at
  // the start, so that the show can be filled again.
  const bool emptyShow = table.groupCount < 1;
  double n = 0;  // the typed number, single precision as typed
  for (;;) {
    console.setColors(11, 1);
    console.moveCursor(20, 30);
    n = static_cast<double>(console.inputNumber(kAfterPrompt));
    const bool inRange = (n >= 0 && n <= last()) || (emptyShow && n == 0);
    if (inRange && n <= kHighestAddNumber) break;
    console.moveCursor(20, 52);
    console.printLine("    ");
  }
  console.setColors(11, 1);
  console.moveCursor(20, 30);
  console.print(kAfterPrompt);
  console.printFieldLine("####", n);

  console.moveCursor(26, 31);
  console.setColors(10, 1);
  console.print("Для отмены нажмите <"_cp);
  console.setColors(13, 1);
  console.print("ENTER");
  console.setColors(10, 1);
  console.printLine(">");

  console.moveCursor(22, 30);
  const std::string content = console.inputText("Введите содержание  - "_cp);
  if (content.empty()) {
    furniture.drawEditorHelp();
    return Reentry::kRedrawList;
  }

  insertAfterFragmentIn(table.showText, n, content);
  furniture.showPleaseWait();
  table.save();
  table.rebuild();
  console.hideCursor();
  furniture.drawEditorHelp();
  furniture.showFragmentCount();
  topNumber += 1;
  return Reentry::kRedrawList;
}

}  // namespace garland
