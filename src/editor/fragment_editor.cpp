/*
 * Lists the show text as rows of four-character fragments and turns keys into steps. run switches
 * to 43 rows, draws the header once and then loops: it acts on a Reentry value, waits for a key,
 * and lets dispatch move topNumber or call a dialog, whose returned Reentry decides the next pass.
 * topNumber and the table's groupCount are the state these steps share, so both must be current
 * before redrawList reads them. leave goes back to 25 rows and ends the loop.
 */
#include "editor/fragment_editor.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "core/last_characters.h"
#include "core/number_text.h"
#include "core/whole_number.h"
#include "editor/fragment_splice.h"
#include "files/fragment_table.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/flush_keys.h"
#include "screens/screen_furniture.h"

namespace garland {

namespace {

// The brief pause on leaving, after the keys are flushed and before the
// switch back to 25 rows.
constexpr std::chrono::milliseconds kLeavePause{5};

constexpr int kListTop = 2;
constexpr int kListBottom = 40;
constexpr int kListLeft = 4;
constexpr int kNumberColumn = 5;
// Lamp mark j (1 to 4) stands in column kMarkColumn + j.
constexpr int kMarkColumn = 10;

// Twelve blanks between the sides: from column 4 the inside covers columns 5 to 16, which holds
// the number field and the lamp marks in columns 11 to 14.
constexpr auto kListSide = "│            │"_cp;
constexpr auto kListTopBorder = "┌────────────┐"_cp;
constexpr auto kListBottomBorder = "└────────────┘"_cp;
constexpr auto kLampOn = "█"_cp;
constexpr auto kLampOff = "■"_cp;
constexpr auto kContentLabel = "Содержание фрагмента - "_cp;
// The line of the size notice that names the keys working there.
constexpr std::string_view kNoticeKeys = "Esc or Q: back to the main screen";

}  // namespace

NextStep FragmentEditor::run() {
  Screen& screen = context_.screen;
  screen.setTextMode(43);
  context_.furniture.drawEditorHeader();
  context_.clockBox.draw();
  context_.furniture.showFragmentCount();

  // Starting with a reset gives groupCount and topNumber their values before the list is first
  // drawn.
  Reentry next = Reentry::kReset;
  for (;;) {
    switch (next) {
      case Reentry::kLeave:
        return leave();
      case Reentry::kReset:
        reset();
        break;
      case Reentry::kRedrawList:
        redrawList();
        break;
    }
    // Stays empty after a key without a role, so the wait goes on and the list is not redrawn.
    std::optional<Reentry> step;
    while (!step) step = dispatch(waitForListKey());
    next = *step;
  }
}

void FragmentEditor::reset() {
  FragmentTable& table = context_.table;
  // Four characters make a fragment, and a rest stays as a fraction: 108 characters give 27, 110
  // give 27.5.
  table.groupCount = static_cast<double>(table.showText.size()) / 4.0;
  topNumber = 0;
  context_.furniture.drawEditorHelp();
  redrawList();
}

void FragmentEditor::redrawList() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  screen.setColors(3, 9);
  for (int row = kListTop; row <= kListBottom; ++row) {
    screen.moveCursor(row, kListLeft);
    screen.printLine(kListSide);
  }
  // The side rows above also fill rows 2 and 40, so the borders must come after them.
  screen.moveCursor(kListTop, kListLeft);
  screen.printLine(kListTopBorder);
  screen.moveCursor(kListBottom, kListLeft);
  screen.printLine(kListBottomBorder);

  screen.moveCursor(kListTop, kNumberColumn);
  const double lastNumber = last();
  // Fragment numbers are whole, at most 2^24: exact in a double.
  // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
  for (double n = topNumber; n <= lastNumber; n += 1) {
    screen.lineEnd();
    screen.moveToColumn(kNumberColumn);
    drawListRow(n);
    screen.lineEnd();
    // Tested after drawing: from topNumber 0 the loop stops once number 18 is out, which makes 19
    // rows.
    if (n > topNumber + (kListRows - 2)) break;
  }
  flushKeys(keys);
}

void FragmentEditor::drawListRow(double n) {
  Screen& screen = context_.screen;
  screen.setColors(15, 9);
  screen.printField("####", n);

  const long long index = roundHalfEven(n);
  // A negative index is taken as 0, since the cast to an unsigned type would turn it into a huge
  // one.
  const std::string_view f = context_.table.entry(index < 0 ? 0 : static_cast<std::size_t>(index));
  for (int j = 1; j <= 4; ++j) {
    // A missing character counts like any non-digit.
    const auto at = static_cast<std::size_t>(j - 1);
    const double d = at < f.size() ? numberValue(f.substr(at, 1)) : 0.0;
    // A 2 marks a pause whose length is in the last three characters: "2050" shows 50 from column
    // 12. The break keeps those digits from being drawn as lamps.
    if (d == 2) {
      screen.setColors(0, 3);
      screen.moveToColumn(11 + j);
      screen.printNumber(static_cast<float>(numberValue(lastCharacters(f, 3))));
      break;
    }
    if (d == 1) {
      screen.setColors(4, 3);
      screen.moveToColumn(kMarkColumn + j);
      screen.print(kLampOn);
    } else if (d == 0) {
      screen.setColors(8, 3);
      screen.moveToColumn(kMarkColumn + j);
      screen.print(kLampOff);
    }
  }
}

double FragmentEditor::last() const {
  // An empty show gives -1, so no number from 0 up passes a check against it.
  return context_.table.groupCount - 1;
}

void FragmentEditor::showLastFragments() {
  // 27 fragments give 10 as the first row; 5 fragments give 0.
  topNumber = std::max(context_.table.groupCount - kEndRows, 0.0);
}

KeyCode FragmentEditor::waitForListKey() {
  KeyboardBuffer& keys = context_.keys;
  keys.setSizeNoticeKeys(kNoticeKeys, {KeyCode::character(ch::kEsc), KeyCode::character('Q'),
                                       KeyCode::character('q')});
  const KeyCode key = context_.clockBox.waitForKey();
  // Cleared right after the wait, so that the list's notice keys do not stay set while a dialog
  // waits for its own.
  keys.setSizeNoticeKeys({}, {});
  return key;
}

std::optional<FragmentEditor::Reentry> FragmentEditor::dispatch(const KeyCode& key) {
  if (key.isExtended()) {
    switch (key.scanCode()) {
      case scan::kPgUp:
        topNumber -= kPageStep;
        if (topNumber <= 0) topNumber = 0;
        return Reentry::kRedrawList;
      case scan::kPgDn:
        topNumber += kPageStep;
        // With 27 fragments the first PgDn goes from 0 to 18; the second reaches 36, past 26, and
        // falls back to 10.
        if (last() <= topNumber) showLastFragments();
        return Reentry::kRedrawList;
      case scan::kUp:
        if (topNumber != 0) topNumber = std::max(topNumber - 1, 0.0);
        return Reentry::kRedrawList;
      case scan::kDown:
        if (topNumber != last()) topNumber += 1;
        return Reentry::kRedrawList;
      case scan::kHome:
        return Reentry::kReset;
      case scan::kEnd:
        showLastFragments();
        return Reentry::kRedrawList;
      case scan::kIns: {
        // The block ends Busy before addFragment begins to read the operator's typing.
        const KeyboardBuffer::Busy busy(context_.keys);  // a large show takes a while
        context_.table.reload();
      }
        return addFragment();
      case scan::kDel:
        return deleteFragment();
      default:
        return std::nullopt;
    }
  }
  if (key.isLetter('R')) return editFragment();
  if (key.isLetter('Q')) return Reentry::kLeave;
  // ESC leaves from the size notice only (it comes here from there alone).
  if (key.is(ch::kEsc) && !context_.screen.isShown()) return Reentry::kLeave;
  return std::nullopt;
}

NextStep FragmentEditor::leave() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  flushKeys(keys);
  Timer& timer = context_.pauseTimer;
  timer.sleepUntil(timer.now() + kLeavePause);
  screen.setTextMode(25);
  return NextStep::kMainScreen;
}

// Prints at the cursor in the current colors, so the caller sets both first.
void FragmentEditor::showFragmentContent(double n) {
  Screen& screen = context_.screen;
  screen.print(kContentLabel);
  screen.print(fragmentAt(context_.table.showText, n));
  screen.printLine(" ");
}

}  // namespace garland
