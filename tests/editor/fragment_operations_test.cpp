// The editor's operations end to end on the fakes: the dialogs, the
// fragment file after each of them, and the list and count box that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp866.h"
#include "editor_fixture.h"
#include "screens/sound_cue.h"
#include "support/case_names.h"

namespace garland {
namespace {

using testing::charKey;
using testing::EditorFixture;
using testing::scanKey;
using testing::showFile;

// The base show is 112 characters: 28 fragments of four, numbered 0 to 27. Fragment n starts at
// character 4n, and the substr offsets in these tests are worked out that way.
const std::string kBase(FragmentTable::kBaseShowText);
const KeyCode kEnter = charKey('\r');
const KeyCode kEsc = charKey('\x1b');

// The value of the fragment-count box (columns 46 to 49 of row 7).
std::string countBox(const EditorFixture& f) {
  // The box holds the number of the last fragment, one less than how many there are: 27 for the
  // base show, 0 for a single fragment and -1 for an empty show.
  return f.rowBytes(7).substr(45, 4);
}

// For text whose place does not matter. In UTF-8 a Cyrillic letter takes two bytes, so checks of a
// column use rowBytes(), where one byte is one column.
bool rowHas(const EditorFixture& f, int r, std::string_view utf8) {
  return f.row(r).find(utf8) != std::string::npos;
}

// The tones of one cue, played on a fixture of its own.
std::vector<int> cueTones(void (SoundCue::*cue)()) {
  // The expected tones come from the cue itself, so a test says which cue is played and not which
  // notes. With a separate fixture they stay out of the sound record of the test.
  EditorFixture f;
  (f.system.cues.*cue)();
  return f.tones();
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- edit ---------------------------------------------------------------------

TEST(EditFragmentTest, DialogShowsTheFragmentUnderTheTypedNumber) {
  // The keys stop one answer short on purpose. The run then ends inside the dialog, run() returns
  // no next step, and the dialog is still on the screen for the checks below. The other dialog
  // tests work the same way.
  EditorFixture f;
  f.key(charKey('R'));
  f.line("0");
  EXPECT_FALSE(f.run());  // waiting for the replacement

  // cell() counts columns from 1 and substr() from 0, so the title checked at offset 28 starts in
  // column 29, two to the right of this corner.
  EXPECT_EQ(f.cell(18, 27).ch, 0xDA);  // ┌ of the frame, 0 on 7
  EXPECT_EQ(f.cell(18, 27).attr, makeAttribute(0, 7));
  EXPECT_EQ(f.cell(37, 65).ch, 0xD9);  // ┘
  EXPECT_EQ(f.rowBytes(18).substr(28, 28), "┤ Редактирование фрагмента ├"_cp.str());
  EXPECT_EQ(f.rowBytes(20).substr(37, 20), "No. фрагмента -    0"_cp.str());
  EXPECT_EQ(f.rowBytes(21).substr(30, 28), "Содержание фрагмента - 2090 "_cp.str());
  EXPECT_EQ(f.rowBytes(22).substr(36, 17), "Введите замену - "_cp.str());
  EXPECT_TRUE(rowHas(f, 26, "Вводимые значения:"));
  EXPECT_EQ(f.cell(26, 37).attr, makeAttribute(11, 7));
  EXPECT_TRUE(rowHas(f, 33, "<ENTER> в поле 'Введите замену'"));
  EXPECT_TRUE(rowHas(f, 35, "Программа не проверяет правильность"));
  EXPECT_EQ(f.cell(35, 29).attr, makeAttribute(4, 7));
  EXPECT_TRUE(rowHas(f, 36, "введенных значений!"));
}

TEST(EditFragmentTest, FourCharactersReplaceFragment0AndTheListShowsThem) {
  EditorFixture f;
  f.key(charKey('R'));
  f.line("0");
  f.line("1111");
  EXPECT_FALSE(f.run());

  EXPECT_EQ(f.file(), showFile("1111" + kBase.substr(4)));
  // The table in memory has to follow the file, but without the CR LF at the end.
  EXPECT_EQ(f.system.table.showText, "1111" + kBase.substr(4));
  // In the list a full block (0xDB) marks a 1 and a small square (0xFE) a 0, one mark for each of
  // the four characters.
  EXPECT_EQ(f.rowBytes(3).substr(10, 4), "\xDB\xDB\xDB\xDB");
  EXPECT_EQ(f.editor.topNumber, 0);
  // The help panel covers the dialog again.
  EXPECT_TRUE(rowHas(f, 15, "Управляющие клавиши"));
  EXPECT_FALSE(rowHas(f, 18, "Редактирование"));
}

TEST(EditFragmentTest, TwoCharactersShortenTheShowAndMoveEveryLaterBoundary) {
  EditorFixture f;
  f.key(scanKey(scan::kDown));
  f.key(charKey('r'));
  f.line("1");
  f.line("12");
  EXPECT_FALSE(f.run());

  // Fragment 1 is characters 4 to 7. Two characters in place of four pull all the later text two
  // to the left, so each later fragment is made of halves of two old ones.
  const std::string expected = kBase.substr(0, 4) + "12" + kBase.substr(8);
  EXPECT_EQ(f.file(), showFile(expected));
  // 110 characters are 27.5 groups of four: the count keeps the half and is not rounded.
  EXPECT_EQ(f.system.table.groupCount, 27.5);
  EXPECT_EQ(f.editor.topNumber, 1);
  // List row 0 is fragment 1, now "1201" (the 12 and half of "0010"): a lit
  // mark, then the value 201 from column 13.
  EXPECT_EQ(f.rowBytes(3).substr(4, 4), "   1");
  EXPECT_EQ(f.rowBytes(3).substr(12, 4), " 201");
}

TEST(EditFragmentTest, EightCharactersTurnOneFragmentIntoTwoAndTheCountBoxStays) {
  EditorFixture f;
  f.key(charKey('R'));
  f.line("3");
  f.line("11110000");
  EXPECT_FALSE(f.run());

  // Fragment 3 is characters 12 to 15. The eight new characters fill fragments 3 and 4, and the
  // old fragment 4 becomes number 5.
  const std::string expected = kBase.substr(0, 12) + "11110000" + kBase.substr(16);
  EXPECT_EQ(f.file(), showFile(expected));
  EXPECT_EQ(f.system.table.groupCount, 29);
  EXPECT_EQ(f.rowBytes(9).substr(10, 4), "\xDB\xDB\xDB\xDB");   // fragment 3
  EXPECT_EQ(f.rowBytes(11).substr(10, 4), "\xFE\xFE\xFE\xFE");  // fragment 4
  // The count box is not drawn again after an edit: it still shows 27.
  EXPECT_EQ(countBox(f), "  27");
}

TEST(EditFragmentTest, NumbersOutOfRangeAreAskedAgain) {
  // The number has to lie between 0 and 27, the last fragment; 27.5 would start inside that
  // fragment and run past the end of the show.
  for (const char* refused : {"-1", "28", "27.5", "-0.5"}) {
    EditorFixture f;
    f.key(charKey('R'));
    f.line(refused);
    // If the number before had been accepted, this 3 would be taken as the replacement and the
    // file would come out different. The file check therefore proves the refusal.
    f.line("3");
    f.line("2050");
    EXPECT_FALSE(f.run()) << refused;
    EXPECT_EQ(f.file(), showFile(kBase.substr(0, 12) + "2050" + kBase.substr(16))) << refused;
  }
}

TEST(EditFragmentTest, EmptyReplacementCancelsAndKeepsTheView) {
  EditorFixture f;
  // PgDn takes the list from 0 to 18, so the last of its 19 rows becomes the first. Fragments 18
  // to 27 then fill ten rows and nine stay empty.
  f.key(scanKey(scan::kPgDn));
  f.key(charKey('R'));
  f.line("20");
  f.line("");
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(kBase));
  EXPECT_EQ(f.editor.topNumber, 18);
  EXPECT_EQ(f.listed(), EditorFixture::numbers(18, 27));
  EXPECT_FALSE(rowHas(f, 18, "Редактирование"));
}

TEST(EditFragmentTest, EmptyShowSoundsTheCancelCueAndOpensNoDialog) {
  // Three characters are less than one fragment, so "101" counts as an empty show here, yet the
  // file keeps them.
  for (const char* show : {"", "101"}) {
    EditorFixture f(show);
    f.key(charKey('R'));
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.tones(), cueTones(&SoundCue::cancel)) << show;
    EXPECT_FALSE(rowHas(f, 18, "Редактирование"));
    EXPECT_EQ(f.file(), showFile(show));
  }
}

// --- add ----------------------------------------------------------------------

TEST(AddFragmentTest, DialogAsksForTheContentAfterTheNumber) {
  EditorFixture f;
  f.key(scanKey(scan::kIns));
  f.line("5");
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.cell(18, 28).attr, makeAttribute(7, 1));
  EXPECT_EQ(f.rowBytes(18).substr(29, 24), "┤ Добавление фрагмента ├"_cp.str());
  EXPECT_EQ(f.rowBytes(20).substr(29, 26), "После фрагмента No. -    5"_cp.str());
  EXPECT_EQ(f.cell(20, 30).attr, makeAttribute(11, 1));
  EXPECT_EQ(f.rowBytes(26).substr(30, 26), "Для отмены нажмите <ENTER>"_cp.str());
  // Column 51 is the E of ENTER and column 56 the closing bracket, so the key name has a colour of
  // its own.
  EXPECT_EQ(f.cell(26, 51).attr, makeAttribute(13, 1));
  EXPECT_EQ(f.cell(26, 56).attr, makeAttribute(10, 1));
  EXPECT_EQ(f.rowBytes(22).substr(29, 22), "Введите содержание  - "_cp.str());
}

struct AddCase {
  const char* name;
  // line() sends each character as a key, so a \r inside the text is an ENTER. "-1\r27" is a
  // refused answer followed by a good one.
  std::string number;
  std::string content;
  std::string expected;
  friend void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }
};

class AddFragmentCases : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddFragmentCases, InsertsTheTextAndMovesTheListOn) {
  const AddCase& c = GetParam();
  EditorFixture f;
  f.key(scanKey(scan::kIns));
  f.line(c.number);
  f.line(c.content);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(c.expected));
  EXPECT_EQ(f.system.table.showText, c.expected);
  // The list moves on by one from fragment 0, wherever the text went in: the cases add after
  // fragment 0, 26 and 27 alike.
  EXPECT_EQ(f.editor.topNumber, 1);
  EXPECT_EQ(countBox(f), "  28");
  EXPECT_EQ(f.listed(), EditorFixture::numbers(1, 19));
}

// Text added after fragment n goes in at character 4(n + 1): 4 for fragment 0 and 108 for fragment
// 26. An empty number counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddFragmentCases,
    ::testing::Values(AddCase{"afterLast", "27", "1111", kBase + "1111"},
                      AddCase{"afterFirst", "0", "1111",
                              kBase.substr(0, 4) + "1111" + kBase.substr(4)},
                      AddCase{"emptyNumberMeansAfterFirst", "", "1111",
                              kBase.substr(0, 4) + "1111" + kBase.substr(4)},
                      AddCase{"minusOneRefused", "-1\r27", "0101", kBase + "0101"},
                      AddCase{"beyondLastRefused", "28\r26", "0101",
                              kBase.substr(0, 108) + "0101" + kBase.substr(108)}),
    testing::ByCaseName());

TEST(AddFragmentTest, Number1501IsRefusedEvenInALongerShowAndItsColumnsBlanked) {
  std::string show;
  // 1600 fragments are numbered up to 1599, so fragment 1501 exists and its refusal comes from a
  // fixed limit, not from the length of the show.
  for (int k = 0; k < 1600; ++k) show += "0000";
  EditorFixture f(show);
  f.key(scanKey(scan::kIns));
  f.line("1501");
  EXPECT_FALSE(f.run());
  // Asked again: the answer's four columns are blank and nothing follows.
  EXPECT_EQ(f.rowBytes(20).substr(29, 26), "После фрагмента No. -     "_cp.str());
  EXPECT_FALSE(rowHas(f, 26, "Для отмены"));

  EditorFixture g(show);
  g.key(scanKey(scan::kIns));
  g.line("1501");
  g.line("1500");
  g.line("1111");
  EXPECT_FALSE(g.run());
  // 1500 is the highest number taken. The new text follows that fragment, at 4 * 1501 = 6004.
  EXPECT_EQ(g.file(), showFile(show.substr(0, 6004) + "1111" + show.substr(6004)));
}

TEST(AddFragmentTest, EmptyContentCancelsAndKeepsTheView) {
  EditorFixture f;
  // The view is moved off fragment 0 first, so that a list that started again would be noticed.
  f.key(scanKey(scan::kDown));
  f.key(scanKey(scan::kIns));
  f.line("3");
  f.line("");
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(kBase));
  EXPECT_EQ(f.editor.topNumber, 1);
  EXPECT_FALSE(rowHas(f, 18, "Добавление"));
}

TEST(AddFragmentTest, ZeroFillsAnEmptyShowAgain) {
  EditorFixture f("");
  f.key(scanKey(scan::kIns));
  // There is no fragment 0 to add after, but 0 is still accepted. Otherwise an empty show could
  // not be filled from this dialog.
  f.line("0");
  f.line("1010");
  // HOME puts fragment 0 on the first list row, whatever the add did to the view.
  f.key(scanKey(scan::kHome));
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile("1010"));
  EXPECT_EQ(countBox(f), "   0");
  EXPECT_EQ(f.listed(), EditorFixture::numbers(0, 0));
  EXPECT_EQ(f.rowBytes(3).substr(10, 4), "\xDB\xFE\xDB\xFE");
}

TEST(AddFragmentTest, InsReadsTheFileAgainFirstAndDelDoesNot) {
  // The file changes behind the editor's back after it was entered.
  EditorFixture f("1111");
  // The table was built from "1111" in the constructor, so from here on the file and the text in
  // memory differ.
  f.dir.write(FragmentTable::kFileName, showFile("0000"));
  f.key(scanKey(scan::kIns));
  f.line("0");
  f.line("2222");
  EXPECT_FALSE(f.run());
  // The new text follows "0000", which was read from the file, and nothing of "1111" is written
  // back.
  EXPECT_EQ(f.file(), showFile("00002222"));

  EditorFixture g("11112222");
  g.dir.write(FragmentTable::kFileName, showFile("00003333"));
  g.key(scanKey(scan::kDel));
  g.line("0");
  g.key(kEnter);
  EXPECT_FALSE(g.run());
  // The delete worked on "11112222" from memory and wrote the rest over the file, so "00003333" is
  // lost.
  EXPECT_EQ(g.file(), showFile("2222"));
}

// --- delete -------------------------------------------------------------------

TEST(DeleteFragmentTest, DialogAndQuestionForAWholeNumber) {
  EditorFixture f;
  f.key(scanKey(scan::kDel));
  f.line("5");
  EXPECT_FALSE(f.run());  // waiting for ENTER or ESC
  EXPECT_EQ(f.rowBytes(19).substr(26, 22), "┤ Удаление фрагмента ├"_cp.str());
  EXPECT_EQ(f.rowBytes(21).substr(26, 37), "Введите <-1> для удаления всего файла"_cp.str());
  // Columns 36 and 38 are the minus sign and the closing bracket of <-1>: the number and its
  // brackets differ in colour.
  EXPECT_EQ(f.cell(21, 36).attr, makeAttribute(12, 3));
  EXPECT_EQ(f.cell(21, 38).attr, makeAttribute(14, 3));
  EXPECT_EQ(f.rowBytes(23).substr(37, 20), "No. фрагмента -    5"_cp.str());
  EXPECT_EQ(f.rowBytes(25).substr(30, 28), "Содержание фрагмента - 1000 "_cp.str());
  EXPECT_EQ(f.rowBytes(29).substr(39, 21), "Удалить  5  фрагмент?"_cp.str());
  EXPECT_EQ(f.cell(29, 40).attr, makeAttribute(14, 4));
  EXPECT_EQ(f.rowBytes(31).substr(39, 22), "ENTER - да   ESC - нет"_cp.str());
  EXPECT_EQ(f.cell(31, 40).attr, makeAttribute(15, 4));
  // The cue sounds when the dialog opens. The question itself adds no tones.
  EXPECT_EQ(f.tones(), cueTones(&SoundCue::attention));
}

TEST(DeleteFragmentTest, EnterDeletesAndKeepsTheView) {
  EditorFixture f;
  f.key(scanKey(scan::kDown));
  f.key(scanKey(scan::kDel));
  f.line("5");
  // Keys other than ENTER and ESC do nothing in the question.
  for (const KeyCode k : {scanKey(scan::kUp), scanKey(scan::kDel), charKey('y'), charKey(' ')})
    f.key(k);
  f.key(kEnter);
  EXPECT_FALSE(f.run());
  // Fragment 5 is characters 20 to 23. What follows closes up, so the old fragment 6 takes the
  // number 5.
  EXPECT_EQ(f.file(), showFile(kBase.substr(0, 20) + kBase.substr(24)));
  EXPECT_EQ(f.editor.topNumber, 1);
  EXPECT_EQ(countBox(f), "  26");
  EXPECT_EQ(f.listed(), EditorFixture::numbers(1, 19));
  EXPECT_FALSE(rowHas(f, 29, "Удалить"));
}

TEST(DeleteFragmentTest, FractionalNumberRemovesHalvesOfTwoFragments) {
  EditorFixture f;
  f.key(scanKey(scan::kDel));
  f.line("2.5");
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.rowBytes(25).substr(30, 28), "Содержание фрагмента - 0000 "_cp.str());
  EXPECT_EQ(f.rowBytes(29).substr(39, 23), "Удалить  2.5  фрагмент?"_cp.str());

  EditorFixture g;
  g.key(scanKey(scan::kDel));
  g.line("2.5");
  g.key(kEnter);
  EXPECT_FALSE(g.run());
  EXPECT_EQ(g.file(), showFile(kBase.substr(0, 10) + kBase.substr(14)));
}

TEST(DeleteFragmentTest, TheOnlyFragmentLeavesAnEmptyShow) {
  EditorFixture f("2090");
  f.key(scanKey(scan::kDel));
  f.line("0");
  f.key(kEnter);
  EXPECT_FALSE(f.run());
  // The file is kept, with the line end alone in it.
  EXPECT_EQ(f.file(), "\r\n");
  EXPECT_EQ(countBox(f), "  -1");
  EXPECT_EQ(f.listed(), std::vector<std::string>(FragmentEditor::kListRows));
}

TEST(DeleteFragmentTest, EscRefusesAndTheListStartsAgainAtFragment0) {
  EditorFixture f;
  // With the list at 18, its return to 0 can be seen. ESC at the question resets the view, while
  // ENTER keeps it, as does an empty answer in the edit and add dialogs.
  f.key(scanKey(scan::kPgDn));
  f.key(scanKey(scan::kDel));
  f.line("20");
  f.key(charKey('x'));
  f.key(kEsc);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(kBase));
  EXPECT_EQ(f.editor.topNumber, 0);
  EXPECT_EQ(f.listed(), EditorFixture::numbers(0, 18));
  EXPECT_EQ(f.tones(), joined(cueTones(&SoundCue::attention), cueTones(&SoundCue::cancel)));
}

TEST(DeleteFragmentTest, NumberBeyondLastStartsTheDialogOverWithTheCueAgain) {
  EditorFixture f;
  f.key(scanKey(scan::kDel));
  f.line("28");
  // -1 means the whole file here, so -2 is the first whole number below the range that is refused.
  f.line("-2");
  f.line("27");
  f.key(kEnter);
  EXPECT_FALSE(f.run());
  const std::vector<int> attention = cueTones(&SoundCue::attention);
  // One cue for the first opening and one for each of the two refusals.
  EXPECT_EQ(f.tones(), joined(joined(attention, attention), attention));
  EXPECT_EQ(f.file(), showFile(kBase.substr(0, 108)));
}

TEST(DeleteAllTest, QuestionTexts) {
  EditorFixture f;
  f.key(scanKey(scan::kDel));
  f.line("-1");
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.cell(23, 26).attr, makeAttribute(14, 4));
  EXPECT_EQ(f.rowBytes(25).substr(27, 38), "Вы точно хотите удалить данные файла!?"_cp.str());
  EXPECT_EQ(f.rowBytes(27).substr(34, 24), "ENTER - да     ESC - нет"_cp.str());
  EXPECT_EQ(f.cell(27, 35).attr, makeAttribute(15, 4));
  EXPECT_EQ(f.rowBytes(29).substr(31, 30), "Вместо удаленного будет создан"_cp.str());
  EXPECT_EQ(f.rowBytes(30).substr(31, 30), "базовый файл с  27 фрагментами"_cp.str());
  EXPECT_EQ(f.cell(30, 32).attr, makeAttribute(11, 4));
}

TEST(DeleteAllTest, EnterWritesTheBaseShow) {
  EditorFixture f("11110000");
  // The list is moved to fragment 1 so that its return to 0 after the delete shows.
  f.key(scanKey(scan::kDown));
  f.key(scanKey(scan::kDel));
  f.line("-1");
  f.key(scanKey(scan::kDown));  // ignored by the question
  f.key(kEnter);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(kBase));
  // 112 characters of the show and the two of CR LF.
  EXPECT_EQ(f.file().size(), 114u);
  EXPECT_EQ(f.system.table.groupCount, 28);
  EXPECT_EQ(countBox(f), "  27");
  EXPECT_EQ(f.editor.topNumber, 0);
  EXPECT_EQ(f.listed(), EditorFixture::numbers(0, 18));
}

TEST(DeleteAllTest, EscLeavesTheFileUntouched) {
  EditorFixture f("11110000");
  f.key(scanKey(scan::kDown));
  f.key(scanKey(scan::kDel));
  f.line("-1");
  f.key(kEsc);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile("11110000"));
  EXPECT_EQ(countBox(f), "   1");
  // As with a single fragment, ESC leaves the data alone but starts the list again at 0.
  EXPECT_EQ(f.editor.topNumber, 0);
  EXPECT_EQ(f.tones(), joined(cueTones(&SoundCue::attention), cueTones(&SoundCue::cancel)));
}

TEST(DeleteAllTest, EmptyShowReachesTheBaseShowThroughMinusOne) {
  EditorFixture f("");
  f.key(scanKey(scan::kDel));
  f.line("0");  // no fragment 0: asked again
  // -1 has to be accepted even with no fragments, as it asks for no existing one and brings the
  // base show back.
  f.line("-1");
  f.key(kEnter);
  EXPECT_FALSE(f.run());
  EXPECT_EQ(f.file(), showFile(kBase));
}

}  // namespace
}  // namespace garland
