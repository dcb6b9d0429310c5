// The add dialog (key Ins): a typed text inserted after a fragment.
#include <string>

#include "console/keyboard_buffer.h"
#include "console/line_input.h"
#include "console/screen.h"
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
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  FragmentTable& table = context_.table;
  ScreenFurniture& furniture = context_.furniture;

  furniture.drawFrame(18, 28, 29, 60, 7, 1);
  flushKeys(keys);
  screen.setColors(7, 1);
  screen.moveCursor(18, 30);
  screen.printLine("┤ Добавление фрагмента ├"_cp);

  // An empty show has no fragment to add after; 0 then puts the text at
  // the start, so that the show can be filled again.
  const bool emptyShow = table.groupCount < 1;
  double n = 0;  // the typed number, single precision as typed
  for (;;) {
    screen.setColors(11, 1);
    screen.moveCursor(20, 30);
    n = static_cast<double>(inputNumber(screen, keys, kAfterPrompt));
    const bool inRange = (n >= 0 && n <= last()) || (emptyShow && n == 0);
    if (inRange && n <= kHighestAddNumber) break;
    screen.moveCursor(20, 52);
    screen.printLine("    ");
  }
  screen.setColors(11, 1);
  screen.moveCursor(20, 30);
  screen.print(kAfterPrompt);
  screen.printFieldLine("####", n);

  screen.moveCursor(26, 31);
  screen.setColors(10, 1);
  screen.print("Для отмены нажмите <"_cp);
  screen.setColors(13, 1);
  screen.print("ENTER");
  screen.setColors(10, 1);
  screen.printLine(">");

  screen.moveCursor(22, 30);
  const std::string content = inputText(screen, keys, "Введите содержание  - "_cp);
  if (content.empty()) {
    furniture.drawEditorHelp();
    return Reentry::kRedrawList;
  }

  insertAfterFragmentIn(table.showText, n, content);
  furniture.showPleaseWait();
  // Saving and reading back a large show takes a while: keys typed
  // meanwhile pile up no further than the keyboard buffer holds.
  const KeyboardBuffer::Busy busy(context_.keys);
  table.save();
  table.rebuild();
  screen.hideCursor();
  furniture.drawEditorHelp();
  furniture.showFragmentCount();
  topNumber += 1;
  return Reentry::kRedrawList;
}

}  // namespace garland
