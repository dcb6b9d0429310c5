// Tests of the line editor: key scripts in, the line, the edit position
// and the beeps out, and what each key reports for the echo.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp866.h"
#include "support/case_names.h"

namespace garland {
namespace {

// One step of a key script: a typed text (one key per byte) or one key.
struct Step {
  // Implicit, so that a script reads as a list of texts and keys.
  Step(const char* typed) : Step(std::string_view(typed)) {}  // NOLINT
  // The separate constructors let a braced script mix literals, strings and CP866 views, since an
  // implicit conversion may use only one user-defined step: a literal could not become a view and
  // then a Step.
  Step(std::string_view typed) {                              // NOLINT
    // The cast keeps bytes from 0x80 up, such as CP866 Cyrillic, at 128 to 255 where char is
    // signed.
    for (const char c : typed) keys.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
  }
  Step(const std::string& typed) : Step(std::string_view(typed)) {}  // NOLINT
  Step(KeyCode key) : keys{key} {}                                   // NOLINT
  std::vector<KeyCode> keys;
};

// Control codes lie 64 below their capital letters: 'R' is 82 and '@' is 64, so ctrl('R') is 18.
// The letter must be a capital; 'r' would give 50, which is the digit '2'.
KeyCode ctrl(char letter) {
  return KeyCode::character(static_cast<std::uint8_t>(letter - '@'));
}
KeyCode extended(std::uint8_t scanCode) {
  return KeyCode::extended(scanCode);
}

const KeyCode kLeft = KeyCode::extended(scan::kLeft);
const KeyCode kRight = KeyCode::extended(scan::kRight);
const KeyCode kHome = KeyCode::extended(scan::kHome);
const KeyCode kEnd = KeyCode::extended(scan::kEnd);
const KeyCode kIns = KeyCode::extended(scan::kIns);
const KeyCode kDel = KeyCode::extended(scan::kDel);
const KeyCode kCtrlLeft = KeyCode::extended(scan::kCtrlLeft);
const KeyCode kCtrlRight = KeyCode::extended(scan::kCtrlRight);
const KeyCode kCtrlEnd = KeyCode::extended(scan::kCtrlEnd);
// These three keys arrive as character codes, unlike the cursor keys above, which are known by
// their scan codes.
const KeyCode kBackspace = KeyCode::character(ch::kBackspace);
const KeyCode kTab = KeyCode::character(ch::kTab);
const KeyCode kEsc = KeyCode::character(ch::kEsc);

struct Outcome {
  std::string line;
  std::size_t position = 0;
  int beeps = 0;
  bool insert = false;
};

// Beeps are added up over the whole script, while the line, position and insert flag are read once
// after the last key. The editor stays with the caller, so a test can use a script to set up a
// state and then feed the key it is about.
Outcome feedAll(LineEditor& editor, const std::vector<Step>& script) {
  Outcome run;
  for (const Step& step : script) {
    for (const KeyCode& key : step.keys) {
      if (editor.feed(key).beep) ++run.beeps;
    }
  }
  run.line = editor.line();
  run.position = editor.position();
  run.insert = editor.insertMode();
  return run;
}

struct EditCase {
  const char* name;
  std::vector<Step> script;
  std::string line;
  std::size_t position;
  // A case that leaves this out still checks that its script is silent.
  int beeps = 0;
  // GoogleTest finds this friend by argument-dependent lookup and prints the name of a failing
  // case, not the bytes of the structure.
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class LineEditorTable : public ::testing::TestWithParam<EditCase> {};

// Each case starts with a new editor, so neither the insert flag nor any text carries over from
// one script to the next.
TEST_P(LineEditorTable, KeysGiveLineAndPosition) {
  const EditCase& c = GetParam();
  LineEditor editor;
  const Outcome run = feedAll(editor, c.script);
  EXPECT_EQ(run.line, c.line);
  EXPECT_EQ(run.position, c.position);
  EXPECT_EQ(run.beeps, c.beeps);
}

// This is the longest line the editor holds: one more typed key beeps and changes nothing, but
// overtyping inside it still works.
const std::string k255(255, 'x');

// Positions count from 0, and a new editor overtypes: "abc", Home, "xy" gives "xyc" at 2, while
// Ins before "xy" gives "xyabc". Right at the end types a space. Tab goes to the next multiple of
// 8: from 3 it adds 5 spaces, and from 8 it goes on to 16. From 250 the next stop would be 256, so
// it adds 5 spaces, halts at 255 and beeps once. Latin letters and digits count as word characters
// but Cyrillic letters do not, so Ctrl+Left from the end of "ab Жж" lands on 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorTable,
    ::testing::Values(
        // typing
        EditCase{"TypedAtTheEnd", {"abc"}, "abc", 3},
        EditCase{"OvertypeReplaces", {"abc", kHome, "xy"}, "xyc", 2},
        EditCase{"OvertypePastTheEndAppends", {"abc", kLeft, "xyz"}, "abxyz", 5},
        EditCase{"InsFlagInserts", {"abc", kHome, kIns, "xy"}, "xyabc", 2},
        EditCase{"InsTwiceOvertypesAgain", {"abc", kHome, kIns, kIns, "x"}, "xbc", 1},
        EditCase{"CtrlRToggles", {"abc", kHome, ctrl('R'), "x", ctrl('R'), "y"}, "xybc", 2},
        EditCase{"CyrillicTyped", {"Жёлт"_cp.view()}, "Жёлт"_cp.str(), 4},
        EditCase{"ControlWithoutRoleTyped",
                 {ctrl('A'), ctrl('D'), ctrl('Z'), KeyCode::character(28), "\x7f"},
                 "\x01\x04\x1a\x1c\x7f",
                 5},
        EditCase{"NoChangeControls", {"ab", ctrl('G'), ctrl('J'), ctrl('L'), ctrl('T')}, "ab", 2},
        // cursor moves
        EditCase{"LeftRight", {"abc", kLeft, kLeft, kRight}, "abc", 2},
        EditCase{"LeftAtTheStartStays", {"a", kLeft, kLeft, kLeft}, "a", 0},
        EditCase{"RightAtTheEndTypesSpace", {"ab", kRight, kRight}, "ab  ", 4},
        EditCase{"RightOnEmptyLineTypesSpace", {kRight}, " ", 1},
        EditCase{"HomeAndEnd", {"abc", kHome, kRight, kEnd, "d"}, "abcd", 4},
        EditCase{"CtrlKAndCtrlN", {"abc", ctrl('K'), "x", ctrl('N'), "y"}, "xbcy", 4},
        // word moves
        EditCase{"CtrlLeftToWordStart", {"ab cd", kCtrlLeft}, "ab cd", 3},
        EditCase{"CtrlLeftTwice", {"ab cd", kCtrlLeft, kCtrlLeft}, "ab cd", 0},
        EditCase{"CtrlLeftInsideWord", {"abc", kLeft, kCtrlLeft}, "abc", 0},
        EditCase{"CtrlLeftWithoutWordStays", {"  ab", kHome, kRight, kCtrlLeft}, "  ab", 1},
        EditCase{"CtrlRightSkipsPunctuation", {"ab, cd", kHome, kCtrlRight}, "ab, cd", 4},
        EditCase{"CtrlRightWithoutWordStays", {"ab  ", kLeft, kLeft, kLeft, kCtrlRight}, "ab  ", 1},
        EditCase{"CtrlBAndCtrlF", {"x1 y2 z3", ctrl('B'), ctrl('B'), ctrl('F')}, "x1 y2 z3", 6},
        EditCase{"DigitsAreWordCharacters", {"a-12b", kCtrlLeft}, "a-12b", 2},
        EditCase{
            "CyrillicIsNoWord", {"ab "_cp.view(), "Жж"_cp.view(), kCtrlLeft}, "ab Жж"_cp.str(), 0},
        // deleting
        EditCase{"BackspaceDeletesLeft", {"abc", kLeft, kBackspace}, "ac", 1},
        EditCase{"BackspaceAtStartDeletesFirst", {"abc", kHome, kBackspace}, "bc", 0},
        EditCase{"BackspaceOnEmptyLine", {kBackspace}, "", 0},
        EditCase{"DelAtPosition", {"abc", kHome, kRight, kDel}, "ac", 1},
        EditCase{"DelAtTheEndNothing", {"abc", kDel}, "abc", 3},
        EditCase{"CtrlEndDeletesRest", {"abcdef", kHome, kRight, kRight, kCtrlEnd}, "ab", 2},
        EditCase{"CtrlEDeletesRest", {"abcdef", kLeft, kLeft, ctrl('E')}, "abcd", 4},
        EditCase{"EscErases", {"abc", kLeft, kEsc, "x"}, "x", 1},
        EditCase{"CtrlUErases", {"abc", ctrl('U')}, "", 0},
        // Tab
        EditCase{"TabFromStart", {kTab}, std::string(8, ' '), 8},
        EditCase{"TabToNextMultiple", {"abc", kTab, "d"}, "abc     d", 9},
        EditCase{"TabAtMultipleGoesOn", {"abcdefgh", kTab}, "abcdefgh" + std::string(8, ' '), 16},
        EditCase{"TabInsertsInInsertMode", {"ab", kHome, kIns, kTab}, "        ab", 8},
        EditCase{"TabOvertypes", {"abcdefghij", kHome, kRight, kTab}, "a       ij", 8},
        // keys without a role
        EditCase{"FunctionKeysIgnored",
                 {"a", extended(scan::kF1), extended(scan::kF10), extended(scan::kF11),
                  extended(scan::kF12)},
                 "a",
                 1},
        EditCase{"CursorBlockKeysBeep",
                 {"a", extended(scan::kUp), extended(scan::kDown), extended(scan::kPgUp),
                  extended(scan::kPgDn), extended(scan::kCtrlHome)},
                 "a",
                 1,
                 5},
        // the full line
        EditCase{"FullLineBeeps", {k255, "y"}, k255, 255, 1},
        EditCase{"FullLineRightBeeps", {k255, kRight}, k255, 255, 1},
        EditCase{"FullLineInsertBeeps", {k255, kHome, kIns, "y"}, k255, 0, 1},
        EditCase{"FullLineOvertypeReplaces", {k255, kHome, "y"}, "y" + k255.substr(1), 1},
        EditCase{"TabStopsAtFullLine",
                 {std::string(250, 'x'), kTab},
                 std::string(250, 'x') + std::string(5, ' '),
                 255,
                 1}),
    testing::ByCaseName());

// Ins and Ctrl+R work on one shared flag: what the first turns on, the second turns off.
TEST(LineEditor, InsertFlagStartsOffAndToggles) {
  LineEditor editor;
  EXPECT_FALSE(editor.insertMode());
  editor.feed(kIns);
  EXPECT_TRUE(editor.insertMode());
  editor.feed(ctrl('R'));
  EXPECT_FALSE(editor.insertMode());
}

// A finishing key leaves the edit position where it was, here 1 after Left, and does not move it
// to the end or empty the line. The editor also goes on taking keys after Enter, which is how the
// same one can be given Ctrl+C next.
TEST(LineEditor, EnterAndCtrlCFinishWithoutChangingTheLine) {
  LineEditor editor;
  feedAll(editor, {"ab", kLeft});
  const LineEditor::Effect enter = editor.feed(KeyCode::character(ch::kEnter));
  EXPECT_EQ(enter.finish, LineEditor::Finish::kEnter);
  EXPECT_FALSE(enter.changed());
  const LineEditor::Effect brk = editor.feed(KeyCode::character(ch::kCtrlC));
  EXPECT_EQ(brk.finish, LineEditor::Finish::kBreak);
  EXPECT_EQ(editor.line(), "ab");
  EXPECT_EQ(editor.position(), 1u);
}

// The echo rewrites the screen from changedFrom on: it must never start
// behind the first cell that differs.
TEST(LineEditor, ChangedFromIsTheFirstChangedPosition) {
  // The keys in before only prepare the line; the effect checked is that of the single key fed
  // after them.
  struct Case {
    std::vector<Step> before;
    KeyCode key;
    std::size_t changedFrom;
  };
  // Backspace shows why the result is not simply the edit position before the key: in "abc" after
  // Left the position is 2, but the deleted 'b' stood at 1, so the change starts at 1. At the
  // start of the line Backspace deletes the first character, and the change starts at 0. Esc
  // empties the line and reports 0 wherever the position was.
  const std::vector<Case> cases = {
      {{"abc"}, KeyCode::character('d'), 3},
      {{"abc", kHome, kRight}, KeyCode::character('x'), 1},
      {{"abc", kHome, kRight, kIns}, KeyCode::character('x'), 1},
      {{"abc", kLeft}, kBackspace, 1},
      {{"abc", kHome}, kBackspace, 0},
      {{"abc", kHome, kRight}, kDel, 1},
      {{"abcd", kLeft, kLeft}, kCtrlEnd, 2},
      {{"abc", kLeft}, kEsc, 0},
      {{"a"}, kTab, 1},
      {{"ab"}, kRight, 2},
  };
  for (const Case& c : cases) {
    LineEditor editor;
    feedAll(editor, c.before);
    const LineEditor::Effect effect = editor.feed(c.key);
    // Equality is stricter than the echo needs: a start before the first changed cell fails here
    // too.
    EXPECT_EQ(effect.changedFrom, c.changedFrom) << "line " << editor.line();
  }
}

TEST(LineEditor, MovesAndNoOpsReportNoChange) {
  // (Right is left out: on an empty line it types a space.)
  const std::vector<KeyCode> keys = {kLeft,
                                     kHome,
                                     kEnd,
                                     kCtrlLeft,
                                     kCtrlRight,
                                     kIns,
                                     ctrl('G'),
                                     kDel,
                                     kBackspace,
                                     kEsc,
                                     kCtrlEnd,
                                     ctrl('E'),
                                     extended(scan::kUp),
                                     extended(scan::kF1)};
  // A new editor for each key keeps the line empty and stops the flag set by Ins from reaching the
  // keys after it. Toggling that flag does not count as a change, because changed() speaks of the
  // line's text.
  for (const KeyCode& key : keys) {
    LineEditor editor;  // on an empty line none of them changes anything
    EXPECT_FALSE(editor.feed(key).changed()) << int(key.code()) << "/" << int(key.scanCode());
  }
  LineEditor editor;
  feedAll(editor, {"ab cd", kHome});
  // The order matters, because Right types a space at the end of the line and so must come while
  // the position is inside it. In "ab cd" the keys lead from 0 to 1, 3, 5, 4, 3 and back to 0, so
  // each of them really moves.
  for (const KeyCode& key : {kRight, kCtrlRight, kEnd, kLeft, kCtrlLeft, kHome}) {
    EXPECT_FALSE(editor.feed(key).changed());
  }
}

}  // namespace
}  // namespace garland
