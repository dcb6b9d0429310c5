// The shared look: frames and their shadow, the title bar, the two key-help
// panels, the editor header and the three status boxes.
#include "screens/screen_furniture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/screen_grid.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "support/port_at.h"
#include "support/screen_dump.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::SystemFixture;

// The background drawTitleBar lays over rows 2-25. Cells still holding it count as untouched by a
// box or its shadow.
constexpr Attribute kPattern = makeAttribute(0, 3);
constexpr Attribute kShadow = makeAttribute(8, 0);
constexpr std::uint8_t kShade = 0xB0;  // ░

// One text of a panel: where it starts, its colours and its UTF-8 text.
struct Text {
  int row;
  int column;
  int foreground;
  int background;
  std::string text;
};

// Counts screen columns, not bytes. Cyrillic letters take two bytes in UTF-8 but one in CP866, so
// "Порт" is 8 bytes long and 4 columns wide.
int characters(const std::string& utf8) {
  return static_cast<int>(utf8ToCp866(utf8).size());
}

// Checks the characters and then the colour of each column the text covers, blanks included, so a
// padded text also proves the colours of its padding.
void expectTexts(const SystemFixture& f, const std::vector<Text>& texts) {
  for (const Text& t : texts) {
    SCOPED_TRACE("row " + std::to_string(t.row) + " column " + std::to_string(t.column));
    const int n = characters(t.text);
    EXPECT_EQ(f.text(t.row, t.column, n), t.text);
    for (int c = t.column; c < t.column + n; ++c) {
      EXPECT_EQ(f.cell(t.row, c).attr, makeAttribute(t.foreground, t.background)) << "column " << c;
    }
  }
}

// Needed for box-drawing characters: they are several bytes long in UTF-8, so the
// std::string(count, char) constructor cannot repeat them.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Both halves matter. A shadow falling on the pattern keeps the shade character and changes the
// attribute alone, so the character by itself would not tell the two apart.
bool isPattern(const Cell& cell) {
  return cell.ch == kShade && cell.attr == kPattern;
}

// The references point into f, so f must stay the first member: members are initialised in the
// order they are declared.
struct FurnitureTest : ::testing::Test {
  SystemFixture f;
  Screen& screen = f.system.screen;
  ScreenFurniture& furniture = f.system.furniture;
};

TEST_F(FurnitureTest, KeyHelpFrameOnThePatternCastsTheShadowAndScrollsNothing) {
  // Lays the pattern the shadow is to fall on, and the row 1 text that would move if drawing the
  // frame scrolled the screen.
  furniture.drawTitleBar();
  const std::string titleRow = f.rowBytes(1);
  furniture.drawFrame(17, 4, 22, 73, 11, 1);

  // Columns 4 to 73 are 70 wide: two corners or sides and 68 columns between them.
  EXPECT_EQ(f.text(17, 4, 70), "┌" + repeated("─", 68) + "┐");
  EXPECT_EQ(f.text(18, 4, 70), "│" + std::string(68, ' ') + "│");
  EXPECT_EQ(f.text(22, 4, 1), "└");
  EXPECT_EQ(f.text(22, 73, 1), "┘");
  for (int r = 17; r <= 22; ++r)
    for (int c = 4; c <= 73; ++c)
      ASSERT_EQ(f.cell(r, c).attr, makeAttribute(11, 1)) << r << "," << c;

  // Right band: rows 18-23, columns 74-75; bottom band: row 23, columns 6-73.
  for (int r = 18; r <= 23; ++r)
    for (int c = 74; c <= 75; ++c)
      EXPECT_EQ(f.cell(r, c), (Cell{kShade, kShadow})) << r << "," << c;
  for (int c = 6; c <= 73; ++c) EXPECT_EQ(f.cell(23, c), (Cell{kShade, kShadow})) << "column " << c;

  // Just outside the shadow the pattern is untouched.
  EXPECT_TRUE(isPattern(f.cell(23, 5)));
  EXPECT_TRUE(isPattern(f.cell(23, 4)));
  EXPECT_TRUE(isPattern(f.cell(17, 74)));
  EXPECT_TRUE(isPattern(f.cell(18, 76)));
  for (int c = 1; c <= 80; ++c) EXPECT_TRUE(isPattern(f.cell(24, c))) << "column " << c;

  // Nothing scrolled: the title bar is still on row 1.
  EXPECT_EQ(f.rowBytes(1), titleRow);
  // drawFrame ends below the shadow with the shadow's colours, 8 on 0, in force. A caller that
  // prints into the box has to set position and colours again.
  EXPECT_EQ(testing::cursorRow(screen), 24);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(screen.foreground(), 8);
  EXPECT_EQ(screen.background(), 0);
}

TEST_F(FurnitureTest, ShadowKeepsTheTextBesideAndBelowTheBox) {
  screen.clearScreen();
  screen.setColors(14, 1);
  for (int r = 1; r <= 10; ++r) {
    screen.moveCursor(r, 1);
    std::string line;
    // Letters change from cell to cell and from row to row, so shifted text would show: row 1
    // column 1 is 'A' + 8 = 'I', row 2 column 1 is 'A' + 15 = 'P'.
    for (int c = 1; c <= 40; ++c) line += static_cast<char>('A' + (r * 7 + c) % 26);
    screen.print(line);
  }
  const ScreenGrid before = screen.grid();

  furniture.drawFrame(3, 10, 6, 20, 0, 7);

  // For the box at rows 3-6, columns 10-20: the right band is columns 21-22 from one row below the
  // top to one row below the bottom, and the bottom band is row 7 from two columns inside the left
  // edge.
  const auto inShadow = [](int r, int c) {
    return (r >= 4 && r <= 7 && (c == 21 || c == 22)) || (r == 7 && c >= 12 && c <= 20);
  };
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 40; ++c) {
      const bool inBox = r >= 3 && r <= 6 && c >= 10 && c <= 20;
      // Cells under the box itself are overwritten, so they are left out here and two interior
      // rows are checked after the loop.
      if (inBox) continue;
      const Cell& old = before.at(r, c);
      const Cell& now = f.cell(r, c);
      EXPECT_EQ(now.ch, old.ch) << r << "," << c;
      // In the shadow the attribute alone changes; outside it the cell keeps its old colours too.
      EXPECT_EQ(now.attr, inShadow(r, c) ? kShadow : old.attr) << r << "," << c;
    }
  }
  // The interior covers what was there.
  EXPECT_EQ(f.text(4, 10, 11), "│         │");
  EXPECT_EQ(f.text(5, 10, 11), "│         │");
}

struct DegenerateBox {
  int top, left, bottom, right;
  std::vector<std::string> rows;  // from the top row, at the left column
};

TEST_F(FurnitureTest, DegenerateBoxesHaveNoInteriorRowOrColumn) {
  // Two rows high, two columns wide, and both at once: the frame is then nothing but its edges,
  // and the smallest is four corners.
  const std::vector<DegenerateBox> boxes = {
      {5, 5, 6, 10, {"┌────┐", "└────┘"}},
      {5, 5, 8, 6, {"┌┐", "││", "││", "└┘"}},
      {5, 5, 6, 6, {"┌┐", "└┘"}},
  };
  for (const DegenerateBox& b : boxes) {
    SCOPED_TRACE("box right " + std::to_string(b.right) + " bottom " + std::to_string(b.bottom));
    // Wipes the previous box and its shadow, and makes 7 on 0 the attribute of a cell nothing has
    // touched.
    screen.setColors(7, 0);
    screen.clearScreen();
    furniture.drawFrame(b.top, b.left, b.bottom, b.right, 15, 4);
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
      const int r = b.top + static_cast<int>(i);
      EXPECT_EQ(f.text(r, b.left, characters(b.rows[i])), b.rows[i]);
    }
    // Nothing of the box on the row below it except the shadow.
    EXPECT_EQ(f.cell(b.bottom + 1, b.left).attr, makeAttribute(7, 0));
    EXPECT_EQ(f.cell(b.bottom + 1, b.left + 1).attr, makeAttribute(7, 0));
    // The shadow row runs from left + 2 to right + 2. For the box of columns 5-6 that is columns
    // 7-8, wholly to the right of the box.
    for (int c = b.left + 2; c <= b.right + 2; ++c)
      EXPECT_EQ(f.cell(b.bottom + 1, c).attr, kShadow) << "column " << c;
    EXPECT_EQ(f.cell(b.bottom + 1, b.right + 3).attr, makeAttribute(7, 0));
    // The shadow starts one row below the top, so the cell beside the top right corner keeps its
    // colours while the one under it changes.
    EXPECT_EQ(f.cell(b.top, b.right + 1).attr, makeAttribute(7, 0));
    EXPECT_EQ(f.cell(b.top + 1, b.right + 1).attr, kShadow);
  }
}

TEST_F(FurnitureTest, TitleBarFillsRowOneAndThePatternWithoutScrolling) {
  furniture.drawTitleBar();

  const std::string fixedPart = " Светоплясоввертушка     ◄ Ver. 6.11 ►";
  EXPECT_EQ(f.text(1, 1, 38), fixedPart);
  // Checked as raw bytes as well, because the two arrows are the codes 17 and 16, which lie in the
  // control range. Indexes count from 0, so 25 and 37 are columns 26 and 38.
  EXPECT_EQ(f.rowBytes(1).substr(0, 38), utf8ToCp866(fixedPart));
  EXPECT_EQ(static_cast<std::uint8_t>(f.rowBytes(1)[25]), 17);
  EXPECT_EQ(static_cast<std::uint8_t>(f.rowBytes(1)[37]), 16);
  // The credit line begins right after the version and is not pattern.
  EXPECT_NE(f.rowBytes(1).substr(38), std::string(42, ' '));

  struct Span {
    int first, last, foreground, background;
  };
  for (const Span& s : {Span{1, 25, 11, 0}, Span{26, 38, 2, 0}, Span{39, 80, 11, 0}})
    for (int c = s.first; c <= s.last; ++c)
      EXPECT_EQ(f.cell(1, c).attr, makeAttribute(s.foreground, s.background)) << "column " << c;

  // Includes cell 25,80, the last of the screen. Filling it must not scroll, or the title would
  // have left row 1.
  for (int r = 2; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_TRUE(isPattern(f.cell(r, c))) << r << "," << c;

  EXPECT_EQ(testing::cursorRow(screen), 2);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(screen.foreground(), 11);
  EXPECT_EQ(screen.background(), 0);
}

TEST_F(FurnitureTest, KeyHelpPanelTextsAndColours) {
  furniture.drawTitleBar();
  // A dialog over the panel's rows is painted over.
  furniture.drawFrame(16, 18, 19, 63, 14, 4);
  // The dialog's top edge lies on row 16, one row above the panel. Drawing the panel therefore has
  // to renew the pattern around it as well, not just its own rows.
  furniture.drawKeyHelp();

  expectTexts(f, {
                     {18, 13, 15, 1, "Назначение клавиш:"},
                     {19, 10, 13, 1, "0"},
                     {19, 11, 11, 1, "    - запуск программы"},
                     {20, 7, 11, 1, "<"},
                     {20, 8, 13, 1, "SPACE"},
                     {20, 13, 11, 1, "> - остановка программы"},
                     {21, 8, 11, 1, "<"},
                     {21, 9, 13, 1, "ESC"},
                     {21, 12, 11, 1, ">  - выход из программы"},
                     {18, 41, 13, 1, "T"},
                     {18, 42, 11, 1, "  -  изменение времени работы"},
                     {19, 41, 13, 1, "E"},
                     {19, 42, 11, 1, "  -  редактор фрагментов"},
                     {20, 41, 13, 1, "S"},
                     {20, 42, 11, 1, "  -  скорость фрагментов"},
                     {21, 41, 13, 1, "P"},
                     {21, 42, 11, 1, "  -  смена порта выхода"},
                 });
  EXPECT_EQ(f.text(17, 4, 1), "┌");
  EXPECT_EQ(f.text(22, 73, 1), "┘");
  for (int c = 1; c <= 80; ++c) {
    EXPECT_TRUE(isPattern(f.cell(16, c))) << "column " << c;
    EXPECT_TRUE(isPattern(f.cell(24, c))) << "column " << c;
    EXPECT_TRUE(isPattern(f.cell(25, c))) << "column " << c;
  }
  // Corner of the panel's own shadow: one row below its bottom edge at 22 and one column past its
  // right edge at 73.
  EXPECT_EQ(f.cell(23, 74), (Cell{kShade, kShadow}));
  EXPECT_EQ(testing::cursorRow(screen), 22);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(screen.foreground(), 11);
  EXPECT_EQ(screen.background(), 1);
}

TEST_F(FurnitureTest, EditorScreenHeaderAndHelpPanelEndOnRow41WithoutScrolling) {
  // Must come before the drawing: the panel and its shadow reach down to row 41, which a 25-line
  // screen does not have.
  screen.setTextMode(43);
  furniture.drawEditorHeader();
  furniture.drawEditorHelp();

  expectTexts(f, {
                     {1, 26, 3, 0, " Редактор фрагментов гирлянды "},
                     {15, 25, 0, 2, "┤ Управляющие клавиши ├"},
                     {19, 28, 10, 2, "Ins "},
                     {19, 32, 1, 2, "- добавление фрагмента"},
                     {21, 28, 10, 2, "Del "},
                     {21, 32, 1, 2, "- удаление фрагмента"},
                     {23, 29, 10, 2, "Q  "},
                     {23, 32, 1, 2, "- выход из редактора"},
                     {25, 29, 10, 2, "R  "},
                     {25, 32, 1, 2, "- редактирование фрагмента"},
                     {29, 28, 1, 2, "Сдвиг файла:"},
                     {31, 38, 1, 2, "- курсором  "},
                     {31, 50, 10, 2, "вверх-вниз;"},
                     {33, 38, 1, 2, "- клавишами "},
                     {33, 50, 10, 2, "PgUp, PgDn, Home, End."},
                     {36, 28, 11, 2, "Контакт с автором на сайтах:"},
                 });
  // The header leaves the rest of row 1 in the pattern.
  EXPECT_TRUE(isPattern(f.cell(1, 25)));
  // The header is 30 characters from column 26, so it ends at 55 and the pattern goes on at 56.
  EXPECT_TRUE(isPattern(f.cell(1, 56)));
  // The two contact lines stand inside the panel in 14 on 2.
  for (int r : {37, 38}) {
    EXPECT_NE(f.text(r, 40, 1), " ") << "row " << r;
    for (int c = 40; c <= 74; ++c) {
      const Cell cell = f.cell(r, c);
      // Blanks are skipped, because the range runs on to the panel's inner edge whatever the
      // length of the line.
      if (cell.ch != ' ') {
        EXPECT_EQ(cell.attr, makeAttribute(14, 2)) << r << "," << c;
      }
    }
    // The right border still stands, so the line did not run over it.
    EXPECT_EQ(f.text(r, 75, 1), "│");
  }

  // The shadow starts two columns inside the left edge and ends two past the right one at 75,
  // which puts the panel at columns 23-75 with its bottom edge on row 40.
  for (int c = 25; c <= 77; ++c)
    EXPECT_EQ(f.cell(41, c), (Cell{kShade, kShadow})) << "column " << c;
  for (int c = 1; c <= 80; ++c) EXPECT_TRUE(isPattern(f.cell(42, c))) << "column " << c;
  EXPECT_TRUE(isPattern(f.cell(41, 24)));
  EXPECT_EQ(f.text(1, 26, 9), " Редактор");  // not scrolled
  EXPECT_EQ(testing::cursorRow(screen), 39);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 2);
}

TEST_F(FurnitureTest, FragmentCountShowsTheNumberOfTheLastFragmentRounded) {
  struct Case {
    double groupCount;
    std::string field;
  };
  // Text mode with 43 lines, as for the editor's header and help panel.
  screen.setTextMode(43);
  // The field shows one less than groupCount: 28 gives 27 and 1 gives 0. 27.5 gives 27, where
  // cutting off 26.5 would give 26. 1001 fills all four places.
  for (const Case& c :
       {Case{28, "  27"}, Case{27.5, "  27"}, Case{1, "   0"}, Case{1001, "1000"}}) {
    SCOPED_TRACE(c.groupCount);
    f.system.table.groupCount = c.groupCount;
    furniture.showFragmentCount();
    // The label takes columns 22-45 and the right-aligned number 46-49, which leaves one blank
    // before the border at 51.
    expectTexts(f, {{7, 22, 1, 7, "Количество фрагментов - " + c.field}});
    EXPECT_EQ(f.text(6, 20, 1), "┌");
    EXPECT_EQ(f.text(8, 51, 1), "┘");
    EXPECT_EQ(f.text(7, 50, 2), " │");
    EXPECT_EQ(testing::cursorRow(screen), 8);
    EXPECT_EQ(testing::cursorColumn(screen), 1);
  }
}

TEST_F(FurnitureTest, PortBoxNamesTheChosenPortOnly) {
  struct Case {
    int address;  // 0 for none
    std::string name;
  };
  for (const Case& c : {Case{0, ""}, Case{888, "LPT1"}, Case{632, "LPT2"}, Case{956, "LPT3"}}) {
    SCOPED_TRACE(c.address);
    // Address 0 stands for no chosen port, the case in which the box keeps its label but shows no
    // name.
    f.system.settings.port = testing::portAt(c.address);
    furniture.showPort();
    expectTexts(f, {{11, 58, 0, 2, "Порт выхода: "}});
    EXPECT_EQ(f.text(10, 56, 1), "┌");
    EXPECT_EQ(f.text(12, 76, 1), "┘");
    if (c.name.empty()) {
      expectTexts(f, {{11, 71, 8, 2, "    "}});
      // With no name to print, the cursor stays where the name would begin. After a name it is at
      // the start of the next row.
      EXPECT_EQ(testing::cursorRow(screen), 11);
      EXPECT_EQ(testing::cursorColumn(screen), 71);
    } else {
      expectTexts(f, {{11, 71, 14, 2, c.name}});
      EXPECT_EQ(testing::cursorRow(screen), 12);
      EXPECT_EQ(testing::cursorColumn(screen), 1);
    }
  }
}

TEST_F(FurnitureTest, PleaseWaitBox) {
  screen.setTextMode(43);
  furniture.showPleaseWait();
  expectTexts(f, {{26, 33, 1, 7, "Секундочку..."}});
  EXPECT_EQ(f.text(25, 25, 28), "┌──────────────────────────┐");
  EXPECT_EQ(f.text(27, 25, 28), "└──────────────────────────┘");
  // Last shadow cell: the box ends at row 27, column 52, so one row down and two columns right is
  // 28,54.
  EXPECT_EQ(f.cell(28, 54).attr, kShadow);
  EXPECT_EQ(testing::cursorRow(screen), 27);
  EXPECT_EQ(testing::cursorColumn(screen), 1);
}

}  // namespace
}  // namespace garland
