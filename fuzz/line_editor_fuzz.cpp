// Fuzz target: line input fed random key sequences. The first byte chooses
// the mode and where the input starts, the next ones the prompt; the rest
// are keys (see rawKeys).
//  - The pure line editor: never more than 255 characters, the edit position
//    within 0..length, a key that reports no change leaves the line as it
//    was, one that reports a change keeps everything before the reported
//    position, and only Enter and Ctrl+C end the input.
//  - The same keys through inputText or inputNumber (line_input.h) on a
//    fake terminal (text mode of 25 or 43 rows, the input starting anywhere
//    on the screen, with a prompt of fuzz bytes): the cursor stays on the
//    grid at every key read and every presentation, the accepted value is
//    what the acceptance rules give, and after Enter the cursor stands in
//    column 1, hidden.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard_buffer.h"
#include "console/line_acceptance.h"
#include "console/line_editor.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "core/fatal_error.h"
#include "core/key_code.h"
#include "fuzz_keys.h"
#include "support/fakes.h"

namespace garland::fuzz {
namespace {

constexpr const char* kTarget = "line_editor_fuzz";

void check(bool ok, const char* what) {
  if (!ok) fail(kTarget, what);
}

void checkEditor(const std::vector<KeyCode>& keys) {
  LineEditor editor;
  for (const KeyCode key : keys) {
    const std::string before = editor.line();
    const LineEditor::Effect effect = editor.feed(key);
    const std::string& line = editor.line();
    check(line.size() <= LineEditor::kMaxLength, "line longer than 255 characters");
    check(editor.position() <= line.size(), "edit position past the end of the line");
    if (effect.changed()) {
      check(effect.changedFrom <= std::max(before.size(), line.size()),
            "change reported past both lines");
      check(line.compare(0, effect.changedFrom, before, 0, effect.changedFrom) == 0,
            "line changed before the reported position");
    } else {
      check(line == before, "line changed without a report");
    }
    const bool enter = key.is(ch::kEnter);
    const bool brk = key.is(ch::kCtrlC);
    check((effect.finish == LineEditor::Finish::kEnter) == enter, "Enter mismatch");
    check((effect.finish == LineEditor::Finish::kBreak) == brk, "Ctrl+C mismatch");
    if (enter || brk) return;
  }
}

// A terminal that checks the screen's cursor whenever line input hands
// over control, and ends the run when the keys are spent. The keys come one
// at a time, each after a wait, as typed: never more than the keyboard
// buffer holds.
class GridCheckingTerminal final : public Terminal {
 public:
  explicit GridCheckingTerminal(std::vector<KeyCode> keys) : keys_(keys.begin(), keys.end()) {}

  void watch(const Screen& screen) { screen_ = &screen; }

  void present(const ScreenGrid& grid) override { checkCursor(grid.cursor, grid.rows()); }
  std::optional<KeyCode> readKey() override {
    if (screen_ != nullptr) checkCursor(screen_->grid().cursor, screen_->grid().rows());
    if (keys_.empty() || !typed_) return std::nullopt;
    typed_ = false;
    const KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void waitForInput(std::chrono::milliseconds) override {
    if (keys_.empty()) throw testing::ScriptEnded{};
    typed_ = true;
  }
  void waitForInputUntil(Timer&, Timer::TimePoint) override {
    waitForInput(std::chrono::milliseconds(0));
  }
  void beep() override {}
  bool fits(int) override { return true; }
  void setNoticeKeys(std::string_view) override {}

 private:
  static void checkCursor(const Cursor& cursor, int rows) {
    check(cursor.row >= 1 && cursor.row <= rows, "cursor row off the grid");
    check(cursor.column >= 1 && cursor.column <= ScreenGrid::kColumns + 1,
          "cursor column off the grid");
  }

  std::deque<KeyCode> keys_;
  bool typed_ = false;
  const Screen* screen_ = nullptr;
};

// What line input should end in for these keys: the line editor's rules
// with the acceptance rules, a refused line starting a new one.
struct Expected {
  enum class End { kValue, kBreak, kKeysSpent } end = End::kKeysSpent;
  std::string text;
  float number = 0;
};

Expected expectedInput(const std::vector<KeyCode>& keys, bool numberInput) {
  Expected expected;
  LineEditor editor;
  for (const KeyCode key : keys) {
    const LineEditor::Effect effect = editor.feed(key);
    if (effect.finish == LineEditor::Finish::kBreak) {
      expected.end = Expected::End::kBreak;
      return expected;
    }
    if (effect.finish != LineEditor::Finish::kEnter) continue;
    if (numberInput) {
      const NumberAcceptance number = acceptNumber(editor.line());
      if (number.accepted()) {
        expected.end = Expected::End::kValue;
        expected.number = number.value;
        return expected;
      }
    } else if (const auto text = acceptText(editor.line())) {
      expected.end = Expected::End::kValue;
      expected.text = *text;
      return expected;
    }
    editor = LineEditor();
  }
  return expected;
}

void checkLineInput(std::uint8_t mode, std::string_view prompt, std::vector<KeyCode> keys) {
  const bool numberInput = (mode & 1) != 0;
  const int rows = (mode & 2) != 0 ? 43 : 25;
  const bool lastRow = (mode & 4) != 0;  // start on the bottom row, below the text window
  const int column = 1 + ((mode >> 3) * 3) % ScreenGrid::kColumns;

  keys.push_back(KeyCode::character(ch::kEnter));
  const Expected expected = expectedInput(keys, numberInput);
  GridCheckingTerminal terminal(std::move(keys));
  testing::FakeTimer timer;
  Screen screen(terminal, timer);
  KeyboardBuffer buffer(terminal, timer, screen);
  terminal.watch(screen);
  screen.setTextMode(rows);
  const int row = lastRow ? rows : 1 + (mode >> 3) % (rows - 1);
  screen.moveCursor(row, column);

  Expected::End end = Expected::End::kValue;
  std::string text;
  float number = 0;
  try {
    if (numberInput) {
      number = inputNumber(screen, buffer, prompt);
    } else {
      text = inputText(screen, buffer, prompt);
    }
  } catch (const testing::ScriptEnded&) {
    end = Expected::End::kKeysSpent;
  } catch (const BreakRequest&) {
    end = Expected::End::kBreak;
  }
  check(end == expected.end, "line input ended otherwise than its keys say");
  if (end != Expected::End::kValue) return;
  if (numberInput) {
    // Compared bit for bit: the same rule on the same line.
    check(std::bit_cast<std::uint32_t>(number) == std::bit_cast<std::uint32_t>(expected.number),
          "wrong number accepted");
  } else {
    check(text == expected.text, "wrong text accepted");
  }
  const Cursor& cursor = screen.grid().cursor;
  check(cursor.column == 1, "the next output does not start in column 1");
  check(!cursor.visible, "cursor left visible after the input");
}

}  // namespace
}  // namespace garland::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace garland::fuzz;
  if (size < 2) return 0;
  const std::uint8_t mode = data[0];
  const std::size_t promptLength = data[1] % 16u;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view prompt = rest.substr(0, std::min(promptLength, rest.size()));
  const std::vector<garland::KeyCode> keys = rawKeys(rest.substr(prompt.size()));

  checkEditor(keys);
  checkLineInput(mode, prompt, keys);
  return 0;
}
