/*
 * Draws the fixed parts of the main and editor screens: background, title lines, help panels and
 * small boxes. The panels and boxes go through drawFrame, which blanks its interior and then
 * darkens the cells around it by reading them back from the screen. Drawing order therefore
 * matters: background first, then frames, then the texts inside them. The methods leave their own
 * colours and cursor position behind, so whatever is drawn next sets both again.
 */
#include "screens/screen_furniture.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "core/cp866.h"
#include "core/port_table.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "screens/placed_text.h"

namespace garland {
namespace {

// The light-shade block of the background pattern.
constexpr char kShade = '\xB0';
// The background pattern and the shadow colours.
constexpr int kPatternForeground = 0, kPatternBackground = 3;
constexpr int kShadowForeground = 8, kShadowBackground = 0;

constexpr int kMainRows = 25;
constexpr int kEditorRows = 43;

// The credit line of the title bar: exactly 42 characters.
constexpr std::string_view kCredit = " garland - the light garland controller   ";
// drawTitleBar prints 25 + 7 + 4 + 2 = 38 characters before this text, and 42 more fill the 80
// columns of row 1, which gets no background pattern.
static_assert(kCredit.size() == 42);

// The two contact lines of the editor's key-help panel (inside the panel:
// at most 35 characters from column 40).
constexpr std::string_view kContactLines[] = {"garland project", "see README.md in its source"};
// Column 40 plus 35 characters ends at column 74, just inside the right border at 75.
static_assert(kContactLines[0].size() <= 35 && kContactLines[1].size() <= 35);

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Rows first..last filled with the background pattern, 80 cells each and no
// line end, so that the bottom row leaves the cursor pending without a scroll.
void fillPattern(Screen& screen, int firstRow, int lastRow) {
  screen.setColors(kPatternForeground, kPatternBackground);
  screen.hideCursor();
  const std::string row(ScreenGrid::kColumns, kShade);
  for (int r = firstRow; r <= lastRow; ++r) {
    screen.moveCursor(r, 1);
    screen.print(row);
  }
}

}  // namespace

// The shadow reaches two columns right of the box and one row below it, and the caller must leave
// that room on the screen. A box of rows 16 to 19 and columns 18 to 63 darkens columns 64 and 65
// on rows 17 to 20, and columns 20 to 63 on row 20.
void ScreenFurniture::drawFrame(int top, int left, int bottom, int right, int foreground,
                                int background) {
  // Clamped because a negative width, converted to size_t for the middle row, would ask for an
  // enormous string.
  const int inner = std::max(right - left - 1, 0);
  screen_.setColors(foreground, background);
  screen_.hideCursor();

  screen_.moveCursor(top, left);
  screen_.printLine("┌"_cp.str() + repeated("─"_cp, inner) + "┐"_cp.str());
  const std::string middle =
      "│"_cp.str() + std::string(static_cast<std::size_t>(inner), ' ') + "│"_cp.str();
  for (int r = top + 1; r <= bottom - 1; ++r) {
    screen_.moveCursor(r, left);
    screen_.printLine(middle);
  }
  screen_.moveCursor(bottom, left);
  screen_.printLine("└"_cp.str() + repeated("─"_cp, inner) + "┘"_cp.str());

  // The shadow keeps every character beside and below the box and only
  // darkens it: each cell is read back and written again in 8 on 0.
  screen_.setColors(kShadowForeground, kShadowBackground);
  // Since the character is kept and only its colours change, drawing the same frame again leaves
  // the same shadow.
  const auto rewrite = [this](int r, int c) {
    const char ch = static_cast<char>(screen_.charAt(r, c));
    screen_.moveCursor(r, c);
    screen_.printLine(std::string_view(&ch, 1));
  };
  for (int r = top + 1; r <= bottom + 1; ++r) {
    rewrite(r, right + 1);
    rewrite(r, right + 2);
  }
  // Stops at `right`, as the loop above has already done the two corner cells of this row.
  for (int c = left + 2; c <= right; ++c) rewrite(bottom + 1, c);
}

void ScreenFurniture::drawTitleBar() {
  fillPattern(screen_, 2, kMainRows);
  screen_.moveCursor(1, 1);
  screen_.setColors(11, 0);
  screen_.print(" Светоплясоввертушка     "_cp);
  screen_.setColors(2, 0);
  screen_.print("◄ Ver. "_cp);
  screen_.print("6.11");
  screen_.print(" ►"_cp);
  screen_.setColors(11, 0);
  screen_.printLine(kCredit);
}

// The pattern includes row 1 here, because the 30-character heading covers only columns 26 to 55.
void ScreenFurniture::drawEditorHeader() {
  fillPattern(screen_, 1, kEditorRows);
  screen_.moveCursor(1, 26);
  screen_.setColors(3, 0);
  screen_.printLine(" Редактор фрагментов гирлянды "_cp);
}

// Starting the pattern at row 16 spares the main frame, whose shadow ends on row 15, and erases a
// dialog drawn below it; ExitDialog::run relies on that when the operator stays.
void ScreenFurniture::drawKeyHelp() {
  fillPattern(screen_, 16, kMainRows);
  drawFrame(17, 4, 22, 73, 11, 1);
  // Key names are separate entries to get their own colour, so each column continues where the
  // last text ended: "SPACE" at 8 is five long and the next starts at 13. A changed text means
  // moving its neighbour.
  static constexpr PlacedText kTexts[] = {
      {18, 13, 15, 1, "Назначение клавиш:"_cp, true},
      {19, 10, 13, 1, "0", false},
      {19, 11, 11, 1, "    - запуск программы"_cp, true},
      {20, 7, 11, 1, "<", false},
      {20, 8, 13, 1, "SPACE", false},
      {20, 13, 11, 1, "> - остановка программы"_cp, true},
      {21, 8, 11, 1, "<", false},
      {21, 9, 13, 1, "ESC", false},
      {21, 12, 11, 1, ">  - выход из программы"_cp, true},
      {18, 41, 13, 1, "T", false},
      {18, 42, 11, 1, "  -  изменение времени работы"_cp, true},
      {19, 41, 13, 1, "E", false},
      {19, 42, 11, 1, "  -  редактор фрагментов"_cp, true},
      {20, 41, 13, 1, "S", false},
      {20, 42, 11, 1, "  -  скорость фрагментов"_cp, true},
      {21, 41, 13, 1, "P", false},
      {21, 42, 11, 1, "  -  смена порта выхода"_cp, true},
  };
  writeTexts(screen_, kTexts);
}

void ScreenFurniture::drawEditorHelp() {
  drawFrame(15, 23, 40, 75, 0, 2);
  // The first entry lies on row 15, the top border itself, so the table has to be written after
  // the frame.
  static constexpr PlacedText kTexts[] = {
      {15, 25, 0, 2, "┤ Управляющие клавиши ├"_cp, true},
      {19, 28, 10, 2, "Ins ", false},
      {19, 32, 1, 2, "- добавление фрагмента"_cp, true},
      {21, 28, 10, 2, "Del ", false},
      {21, 32, 1, 2, "- удаление фрагмента"_cp, true},
      {23, 29, 10, 2, "Q  ", false},
      {23, 32, 1, 2, "- выход из редактора"_cp, true},
      {25, 29, 10, 2, "R  ", false},
      {25, 32, 1, 2, "- редактирование фрагмента"_cp, true},
      {29, 28, 1, 2, "Сдвиг файла:"_cp, true},
      {31, 38, 1, 2, "- курсором  "_cp, false},
      {31, 50, 10, 2, "вверх-вниз;"_cp, true},
      {33, 38, 1, 2, "- клавишами "_cp, false},
      {33, 50, 10, 2, "PgUp, PgDn, Home, End.", true},
      {36, 28, 11, 2, "Контакт с автором на сайтах:"_cp, true},
      {37, 40, 14, 2, kContactLines[0], true},
      {38, 40, 14, 2, kContactLines[1], true},
  };
  writeTexts(screen_, kTexts);
}

// The figure is one less than groupCount, as on the main screen; the two places must change
// together.
void ScreenFurniture::showFragmentCount() {
  drawFrame(6, 20, 8, 51, 0, 7);
  screen_.moveCursor(7, 22);
  screen_.setColors(1, 7);
  screen_.print("Количество фрагментов - "_cp);
  screen_.printFieldLine("####", table_.groupCount - 1);
}

// Rows 25 to 27 with a shadow on 28 fit the 43-row editor screen, not the 25-row main screen.
void ScreenFurniture::showPleaseWait() {
  drawFrame(25, 25, 27, 52, 1, 7);
  screen_.moveCursor(26, 33);
  screen_.setColors(1, 7);
  screen_.printLine("Секундочку..."_cp);
}

// Redrawing the frame blanks the previous name. The label ends at column 70, which leaves columns
// 71 to 75 for a name before the border. A setting that matches no port leaves that space empty.
void ScreenFurniture::showPort() {
  drawFrame(10, 56, 12, 76, 8, 2);
  screen_.moveCursor(11, 58);
  screen_.setColors(0, 2);
  screen_.print("Порт выхода: "_cp);
  screen_.setColors(14, 2);
  // Three separate tests, one per port of the table.
  for (const PortIndex port : PortIndex::all()) {
    if (settings_.port == port) screen_.printLine(port.entry().name);
  }
}

}  // namespace garland
