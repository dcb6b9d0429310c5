// Tests of line input: the acceptance of texts and numbers, and the line
// input on the screen (prompt, echo, wrap, the "Redo from start" rows, the
// cursor while waiting, Ctrl+C).
#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/keyboard_buffer.h"
#include "console/line_acceptance.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "support/fakes.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

using testing::FakeTerminal;
using testing::FakeTimer;

// --- acceptance --------------------------------------------------------------

struct TextCase {
  // The bytes as typed, without the Enter that ended them.
  std::string line;
  std::optional<std::string> text;  // nullopt: refused
};

TEST(AcceptText, Table) {
  // Blanks around a text are dropped, blanks inside it stay. Quotes that open the text protect
  // commas and outer blanks, so "  \" x y \"  " keeps one space at each end. A missing closing
  // quote is accepted, but anything except blanks behind a closing quote refuses the line. A quote
  // that does not come first, as in a"b, is an ordinary character.
  const std::vector<TextCase> cases = {
      {"", ""},
      {"   ", ""},
      {" abc ", "abc"},
      {"abc  ", "abc"},
      {"ab  cd", "ab  cd"},
      {"\t\n abc", "abc"},
      {"a,b", std::nullopt},
      {"abc,", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"  \" x y \"  ", " x y "},
      {"\"ab\" x", std::nullopt},
      {"\"ab\",", std::nullopt},
      {"\"ab", "ab"},
      {"\"\"", ""},
      {"a\"b", "a\"b"},
      {"Жёлтый"_cp.str(), "Жёлтый"_cp.str()},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(acceptText(c.line), c.text) << "line [" << c.line << "]";
  }
}

struct NumberCase {
  std::string line;
  NumberAcceptance::Status status;
  // Stays 0 in the rows that are refused or overflow, where it is not compared.
  float value = 0;
};

TEST(AcceptNumber, Table) {
  using Status = NumberAcceptance::Status;
  // Spaces are skipped even between digits, so "1 2" is 12, and a blank line counts as 0. The
  // limits sit at the edge of float: 3.4028235E38 rounds to FLT_MAX, 3.4028236E38 is already too
  // large, while 1e-50 quietly becomes 0. Overflow is a status of its own, because the line input
  // answers it with an extra row.
  const std::vector<NumberCase> cases = {
      {"", Status::kAccepted, 0},
      {"   ", Status::kAccepted, 0},
      {"1 2", Status::kAccepted, 12},
      {" 12 ", Status::kAccepted, 12},
      {"0090", Status::kAccepted, 90},
      {"-5", Status::kAccepted, -5},
      {"- 2.5", Status::kAccepted, -2.5f},
      {"1E2", Status::kAccepted, 100},
      {"1e-50", Status::kAccepted, 0},
      {"3.4028235E38", Status::kAccepted, FLT_MAX},
      {"12abc", Status::kRefused},
      {"1,2", Status::kRefused},
      {"abc", Status::kRefused},
      {"-", Status::kRefused},
      {".", Status::kRefused},
      {"0-5", Status::kRefused},
      {"1E39", Status::kOverflow},
      {"-1E39", Status::kOverflow},
      {"1D39", Status::kOverflow},
      {"3.4028236E38", Status::kOverflow},
      {"1E400", Status::kOverflow},
  };
  for (const NumberCase& c : cases) {
    const NumberAcceptance got = acceptNumber(c.line);
    EXPECT_EQ(got.status, c.status) << "line [" << c.line << "]";
    if (c.status == Status::kAccepted) {
      EXPECT_EQ(got.value, c.value) << "line [" << c.line << "]";
    }
  }
}

// --- line input on the screen --------------------------------------------------

// A terminal whose keys arrive in bursts: each wait for input records the
// cursor as presented and then lets the next burst arrive.
class BurstTerminal : public FakeTerminal {
 public:
  // The cursor is recorded before the next burst is pressed, so it shows what the operator saw
  // while the earlier keys were the last ones handled. The burst is queued before the base class
  // waits, so that wait starts with keys present. Before anything was presented, a default cursor
  // is recorded.
  void waitForInput(std::chrono::milliseconds timeout) override {
    cursorsSeen.push_back(shown ? shown->cursor : Cursor{});
    if (!bursts.empty()) {
      for (const KeyCode& key : bursts.front()) press(key);
      bursts.pop_front();
    }
    FakeTerminal::waitForInput(timeout);
  }
  // One burst is used up per wait, front first; with none left, a wait adds no keys.
  std::deque<std::vector<KeyCode>> bursts;
  // One entry per wait, so entry 0 is the cursor as it stood before the first burst arrived.
  std::vector<Cursor> cursorsSeen;
};

// One key per byte. The cast to an unsigned byte keeps characters above 127 from turning into
// negative codes.
std::vector<KeyCode> typed(std::string_view text) {
  std::vector<KeyCode> keys;
  for (const char c : text) keys.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
  return keys;
}

// Enter and Backspace are character keys, while the keys that move or edit are extended keys made
// from a scan code. The two kinds are built by different functions, so a constant must use the
// right one.
const KeyCode kEnter = KeyCode::character(ch::kEnter);
const KeyCode kHome = KeyCode::extended(scan::kHome);
const KeyCode kEnd = KeyCode::extended(scan::kEnd);
const KeyCode kLeft = KeyCode::extended(scan::kLeft);
const KeyCode kIns = KeyCode::extended(scan::kIns);
const KeyCode kDel = KeyCode::extended(scan::kDel);
const KeyCode kBackspace = KeyCode::character(ch::kBackspace);

class LineInputTest : public ::testing::Test {
 protected:
  // The bytes of a row without its trailing spaces.
  std::string row(int r) const {
    std::string bytes = screen.grid().rowBytes(r);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string
    // is erased and the row reads as "".
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
  }
  std::string dump() const { return testing::textDump(screen.grid()); }
  // Queues the keys at once, so they are all there before the input under test starts; longer
  // lines go through pressInBursts.
  void press(const std::vector<KeyCode>& typedKeys) {
    for (const KeyCode& key : typedKeys) terminal.press(key);
  }
  // Keys typed later in bursts as full as the keyboard buffer holds, each
  // after a wait: as many keys as a line needs, none dropped.
  void pressInBursts(const std::vector<KeyCode>& typedKeys) {
    // With room for 15 keys, 76 characters become five full bursts and a sixth of one key.
    // Successive calls queue behind each other, and a short last burst is not filled up from the
    // next call.
    for (std::size_t at = 0; at < typedKeys.size(); at += KeyboardBuffer::kCapacity) {
      const std::size_t end = std::min(typedKeys.size(), at + KeyboardBuffer::kCapacity);
      terminal.later(std::vector<KeyCode>(typedKeys.begin() + static_cast<std::ptrdiff_t>(at),
                                          typedKeys.begin() + static_cast<std::ptrdiff_t>(end)));
    }
  }
  void expectCursor(int r, int c) const {
    EXPECT_EQ(screen.grid().cursor.row, r) << dump();
    EXPECT_EQ(screen.grid().cursor.column, c) << dump();
  }

  // The order of these members matters: the screen is built from the terminal and the timer, and
  // the keyboard buffer from all three, so they must be declared first.
  BurstTerminal terminal;
  FakeTimer timer;
  Screen screen{terminal, timer};
  KeyboardBuffer keys{terminal, timer, screen};
};

// The prompt takes columns 10 to 15 and the echo 16 to 18. The row is compared in CP866 bytes,
// hence the converted literal.
TEST_F(LineInputTest, PromptAndEchoAtTheCursorThenLineEndBelow) {
  screen.moveCursor(5, 10);
  terminal.type("abc\r");
  EXPECT_EQ(inputText(screen, keys, "Имя - "_cp), "abc");
  EXPECT_EQ(row(5), std::string(9, ' ') + "Имя - abc"_cp.str()) << dump();
  expectCursor(6, 1);
}

// From column 70 there is room for 11 characters, so the prompt of 20 breaks after "A" and its
// other 9 fill the start of row 3, with the echo behind them. Under the fit rule of print the
// whole prompt would have moved to row 3.
TEST_F(LineInputTest, PromptIsWrittenWithoutTheFitRule) {
  screen.moveCursor(2, 70);
  terminal.type("x\r");
  EXPECT_EQ(inputText(screen, keys, "0123456789ABCDEFGHIJ"), "x");
  EXPECT_EQ(row(2), std::string(69, ' ') + "0123456789A") << dump();
  EXPECT_EQ(row(3), "BCDEFGHIJx") << dump();
  expectCursor(4, 1);
}

// Enter goes to row 4 and a further line end to row 5, where the message is written. "keep" on row
// 4 proves that the row between is passed over and not cleared.
TEST_F(LineInputTest, RefusedNumberLeavesOneRowAndAsksAgain) {
  screen.moveCursor(4, 1);
  screen.print("keep");
  screen.moveCursor(3, 1);
  terminal.type("12abc\r7\r");
  EXPECT_EQ(inputNumber(screen, keys, "N - "), 7.0f);
  EXPECT_EQ(row(3), "N - 12abc") << dump();
  EXPECT_EQ(row(4), "keep") << dump();
  EXPECT_EQ(row(5), "Redo from start") << dump();
  EXPECT_EQ(row(6), "N - 7") << dump();
  expectCursor(7, 1);
}

// The overflow message takes the row where "Redo from start" would stand and pushes it and the new
// prompt one row down, to rows 6 and 7.
TEST_F(LineInputTest, OverflowComesBeforeRedoFromStart) {
  screen.moveCursor(4, 1);
  screen.print("keep");
  screen.moveCursor(3, 1);
  terminal.type("1E39\r-5\r");
  EXPECT_EQ(inputNumber(screen, keys, "N - "), -5.0f);
  EXPECT_EQ(row(3), "N - 1E39") << dump();
  EXPECT_EQ(row(4), "keep") << dump();
  EXPECT_EQ(row(5), "Overflow") << dump();
  EXPECT_EQ(row(6), "Redo from start") << dump();
  EXPECT_EQ(row(7), "N - -5") << dump();
  expectCursor(8, 1);
}

// The comma refuses the first line, and the quotes let the same text pass the second time. The
// echo keeps the quotes although the returned text has none.
TEST_F(LineInputTest, RefusedTextAsksAgainWithThePrompt) {
  screen.moveCursor(1, 1);
  terminal.type("a,b\r\"a,b\"\r");
  EXPECT_EQ(inputText(screen, keys, ""), "a,b");
  EXPECT_EQ(row(1), "a,b") << dump();
  EXPECT_EQ(row(3), "Redo from start") << dump();
  EXPECT_EQ(row(4), "\"a,b\"") << dump();
}

// Both Enters are queued before the first input runs, so this also shows that an input stops at
// its own Enter and leaves later keys for the next one. An accepted line moves down one row,
// without the spare row of a refusal.
TEST_F(LineInputTest, EmptyLinesGiveEmptyTextAndZero) {
  screen.moveCursor(1, 1);
  terminal.type("\r\r");
  EXPECT_EQ(inputText(screen, keys, "T - "), "");
  EXPECT_EQ(inputNumber(screen, keys, "N - "), 0.0f);
  EXPECT_EQ(row(1), "T -") << dump();
  EXPECT_EQ(row(2), "N -") << dump();
  expectCursor(3, 1);
}

// Home leaves the edit position on "a", yet the mark must not overwrite the line. It follows the 7
// characters of "P - abc" and is 7 long itself, so the cursor ends in column 15 of the same row,
// with no line end.
TEST_F(LineInputTest, CtrlCWritesBreakBehindTheTextAndThrows) {
  screen.moveCursor(10, 1);
  press(typed("abc"));
  press({kHome, KeyCode::character(ch::kCtrlC)});
  EXPECT_THROW(inputText(screen, keys, "P - "), BreakRequest);
  EXPECT_EQ(row(10), "P - abc*Break*") << dump();
  expectCursor(10, 15);
}

// Two steps left put the edit position on "e", and Ctrl+End removes "ef". The mark has to follow
// the line as it is now, in column 5, not its longest extent in column 7.
TEST_F(LineInputTest, CtrlCBehindAShortenedLineLeavesNoGap) {
  screen.moveCursor(10, 1);
  press(typed("abcdef"));
  press({kLeft, kLeft, KeyCode::extended(scan::kCtrlEnd), KeyCode::character(ch::kCtrlC)});
  EXPECT_THROW(inputText(screen, keys, ""), BreakRequest);
  EXPECT_EQ(row(10), "abcd*Break*") << dump();
}

// What the operator sees after edits that shift characters matches the line.
TEST_F(LineInputTest, ShiftingEditsRedrawTheRestAndBlankFreedCells) {
  struct Case {
    std::vector<KeyCode> keys;
    std::string shown;
  };
  // Backspace at the start of the line removes the character under the cursor, so "abcdef" becomes
  // "bcdef". From the "e", two Backspaces take "d" and then "c", leaving "abef". Esc empties the
  // line. Tab in overtype writes blanks over "b" to "f", so old characters must vanish from the
  // screen as well.
  const std::vector<Case> cases = {
      {{kHome, kIns, KeyCode::character('x')}, "xabcdef"},
      {{kHome, kDel, kDel}, "cdef"},
      {{kHome, kBackspace}, "bcdef"},
      {{kLeft, kLeft, kBackspace, kBackspace}, "abef"},
      {{KeyCode::character(ch::kEsc), KeyCode::character('z')}, "z"},
      {{kHome, KeyCode::extended(scan::kRight), KeyCode::character(ch::kTab)}, "a       "},
  };
  int r = 1;
  for (const Case& c : cases) {
    screen.moveCursor(r, 1);
    press(typed("abcdef"));
    press(c.keys);
    press({kEnter});
    const std::string got = inputText(screen, keys, "> ");
    std::string shown = "> " + c.shown;
    // Trailing blanks are cut here because row() cuts them too; the Tab case is compared as "> a".
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(row(r), shown) << dump();
    std::string expectedText = c.shown;
    expectedText.erase(expectedText.find_last_not_of(' ') + 1);
    EXPECT_EQ(got, expectedText);
    // Enter leaves the cursor on the following row, so cases sit two rows apart, on rows 1 to 11,
    // and none scrolls the window.
    r += 2;
  }
}

TEST_F(LineInputTest, LongLineWrapsScrollsAndEditsAcrossTheWrap) {
  screen.moveCursor(1, 1);
  screen.print("top");
  screen.moveCursor(24, 75);
  press(typed("0123456789"));
  // Columns 75 to 80 hold "012345" and the next row "6789". Deleting the "0" must pull the "6"
  // back over the row end into column 80 and blank the cell it leaves behind "9".
  press({kHome, kDel, kEnter});
  EXPECT_EQ(inputText(screen, keys, ""), "123456789");
  // Typing past column 80 of row 24 scrolled the window once, Enter from
  // row 24 once more.
  EXPECT_EQ(row(1), "") << dump();
  EXPECT_EQ(row(22), std::string(74, ' ') + "123456") << dump();
  EXPECT_EQ(row(23), "789") << dump();
  EXPECT_EQ(row(24), "") << dump();
  expectCursor(24, 1);
}

TEST_F(LineInputTest, CursorFollowsTheEditPositionAcrossTheWrap) {
  screen.moveCursor(3, 75);
  press(typed("0123456789"));
  // The ten typed characters are handled before the first wait. Four steps left then reach the
  // "6", a fifth crosses back to the row above, End returns, and Enter finishes, which makes four
  // waits.
  terminal.bursts = {{kLeft, kLeft, kLeft, kLeft}, {kLeft}, {kEnd}, {kEnter}};
  EXPECT_EQ(inputText(screen, keys, ""), "0123456789");
  ASSERT_EQ(terminal.cursorsSeen.size(), 4u);
  EXPECT_EQ(terminal.cursorsSeen[0].row, 4);  // behind "9" in (4, 4)
  EXPECT_EQ(terminal.cursorsSeen[0].column, 5);
  EXPECT_EQ(terminal.cursorsSeen[1].row, 4);  // at "6", first cell of the next row
  EXPECT_EQ(terminal.cursorsSeen[1].column, 1);
  EXPECT_EQ(terminal.cursorsSeen[2].row, 3);  // at "5" in column 80
  EXPECT_EQ(terminal.cursorsSeen[2].column, 80);
  EXPECT_EQ(terminal.cursorsSeen[3].row, 4);
  EXPECT_EQ(terminal.cursorsSeen[3].column, 5);
  expectCursor(5, 1);
}

TEST_F(LineInputTest, LineEndingInColumn80EndsWithOneLineEnd) {
  screen.moveCursor(6, 1);
  screen.print("keep");
  screen.moveCursor(5, 1);
  pressInBursts(typed(std::string(76, 'a')));
  pressInBursts(typed("bc"));
  // The prompt and 78 characters fill the row exactly. Backspace has to take back the "c" in
  // column 80 while the wrap is pending, and "d" fills that cell again. Had the wrap and Enter
  // each ended the line, the cursor would be on row 7.
  pressInBursts({kBackspace, KeyCode::character('d'), kEnter});
  EXPECT_EQ(inputText(screen, keys, "> "), std::string(76, 'a') + "bd");
  EXPECT_EQ(row(5), "> " + std::string(76, 'a') + "bd") << dump();
  EXPECT_EQ(row(6), "keep") << "the line end from the pending wrap reaches row 6 only";
  expectCursor(6, 1);
}

// A line that once reached the next row and was cut back to end in column
// 80 ends like one typed to column 80 directly: Enter's line end goes from
// the pending wrap, not from the freed cell on the row below.
TEST_F(LineInputTest, LineCutBackToColumn80EndsWithOneLineEnd) {
  screen.moveCursor(5, 1);
  pressInBursts(typed(std::string(76, 'a') + "bc"));
  // The "d" is the 79th character and lands in (6, 1); Backspace returns the end of the line to
  // column 80.
  pressInBursts({KeyCode::character('d'), kBackspace, kEnter});
  EXPECT_EQ(inputText(screen, keys, "> "), std::string(76, 'a') + "bc");
  EXPECT_EQ(row(5), "> " + std::string(76, 'a') + "bc") << dump();
  expectCursor(6, 1);

  // Refused: one row between the typed line and "Redo from start".
  screen.moveCursor(10, 1);
  // The line is refused for its comma. With "c" removed it again ends in column 80, so Enter
  // reaches row 11 and the spare line end row 12. The "x" queued below answers the second prompt.
  pressInBursts(typed(std::string(76, 'a') + ",bc"));
  pressInBursts({kBackspace, kEnter});
  pressInBursts(typed("x"));
  pressInBursts({kEnter});
  EXPECT_EQ(inputText(screen, keys, "> "), "x");
  EXPECT_EQ(row(10), "> " + std::string(76, 'a') + ",b") << dump();
  EXPECT_EQ(row(11), "") << dump();
  EXPECT_EQ(row(12), "Redo from start") << dump();
  EXPECT_EQ(row(13), "> x") << dump();

  // On the last row of the text window: Enter does not scroll.
  screen.moveCursor(1, 1);
  screen.print("top");
  screen.moveCursor(23, 1);
  // The "y" goes to (24, 1) and is taken back. An Enter counted from row 24 would scroll "top"
  // away.
  pressInBursts(typed(std::string(78, 'z') + "y"));
  pressInBursts({kBackspace, kEnter});
  EXPECT_EQ(inputText(screen, keys, "> "), std::string(78, 'z'));
  EXPECT_EQ(row(1), "top") << dump();
  EXPECT_EQ(row(23), "> " + std::string(78, 'z')) << dump();
  expectCursor(24, 1);
}

TEST_F(LineInputTest, TypingAtTheEndAfterColumn80ContinuesOnTheNextRow) {
  screen.moveCursor(5, 1);
  pressInBursts(typed(std::string(78, 'a')));
  // Home gives up the pending wrap, so End must restore the position behind column 80. If it
  // stopped on column 80, "b" would overwrite the last "a".
  pressInBursts({kHome, kEnd, KeyCode::character('b'), kEnter});
  EXPECT_EQ(inputText(screen, keys, "> "), std::string(78, 'a') + "b");
  EXPECT_EQ(row(5), "> " + std::string(78, 'a')) << dump();
  EXPECT_EQ(row(6), "b") << dump();
  expectCursor(7, 1);
}

TEST_F(LineInputTest, LineAfterAPromptEndingInColumn80StartsOnTheNextRow) {
  screen.moveCursor(5, 1);
  press(typed("xy"));
  // The prompt fills row 5, so the line begins in (6, 1), and Home must return there and not into
  // the prompt. Del leaves "y", which "z" then overtypes.
  press({kHome, kDel, KeyCode::character('z'), kEnter});
  EXPECT_EQ(inputText(screen, keys, std::string(80, '-')), "z");
  EXPECT_EQ(row(5), std::string(80, '-')) << dump();
  EXPECT_EQ(row(6), "z") << dump();
  expectCursor(7, 1);
}

TEST_F(LineInputTest, CursorVisibleOnlyWhileWaitingInTheShapeOfTheInsertFlag) {
  screen.moveCursor(2, 1);
  press(typed("ab"));
  terminal.bursts = {{kIns}, {kLeft}, {kEnter}};
  EXPECT_EQ(inputText(screen, keys, "> "), "ab");
  ASSERT_EQ(terminal.cursorsSeen.size(), 3u);
  // The prompt and "ab" take four cells, so the cursor waits in column 5. Ins changes its shape
  // without moving it, and the left step keeps the insert shape.
  const Cursor overtype{2, 5, true, screen.overtypeFirst(), screen.overtypeLast()};
  const Cursor insert{2, 5, true, screen.insertFirst(), screen.insertLast()};
  const Cursor insertLeft{2, 4, true, screen.insertFirst(), screen.insertLast()};
  EXPECT_EQ(terminal.cursorsSeen[0], overtype);
  EXPECT_EQ(terminal.cursorsSeen[1], insert);
  EXPECT_EQ(terminal.cursorsSeen[2], insertLeft);
  EXPECT_FALSE(screen.grid().cursor.visible);

  // The next input starts in overtype again.
  terminal.cursorsSeen.clear();
  terminal.bursts = {{kEnter}};
  EXPECT_EQ(inputText(screen, keys, "> "), "");
  ASSERT_FALSE(terminal.cursorsSeen.empty());
  EXPECT_EQ(terminal.cursorsSeen[0].firstLine, screen.overtypeFirst());
  EXPECT_FALSE(screen.grid().cursor.visible);
}

TEST_F(LineInputTest, KeysWithoutARoleAndAFullLineBeep) {
  screen.moveCursor(1, 1);
  press({KeyCode::character('a'), KeyCode::extended(scan::kUp), KeyCode::extended(scan::kPgDn),
         KeyCode::extended(scan::kF1), kEnter});
  EXPECT_EQ(inputText(screen, keys, ""), "a");
  // Three extended keys were pressed but two beeps are expected, so one of them is silent; none of
  // them changes the line.
  EXPECT_EQ(terminal.beeps, 2);

  screen.moveCursor(5, 1);
  // A line holds 255 characters: the 256th is dropped with a beep, and the count goes on from the
  // two above. 255 is three full rows of 80 and 15 more, so the text ends on row 8.
  pressInBursts(typed(std::string(256, '7')));
  pressInBursts({kEnter});
  EXPECT_EQ(inputText(screen, keys, ""), std::string(255, '7'));
  EXPECT_EQ(terminal.beeps, 3);
  EXPECT_EQ(row(8), std::string(15, '7')) << "255 characters over four rows" << dump();
  expectCursor(9, 1);
}

}  // namespace
}  // namespace garland
