// Key mapping: turns what ncurses reports for one key (the value from
// get_wch and whether it was a function key) into the system's KeyCode, or
// into nothing for keys without a role (mouse, resize, unknown keys). Pure:
// the codes of the terminal's extended keys are looked up once at start and
// passed in.
#pragma once

#include <optional>

#include "core/key_code.h"

namespace garland {

// The codes ncurses gives the extended keys of the current terminal (0 when
// the terminal has no such key).
struct ExtendedKeyCodes {
  int ctrlLeft = 0;   // kLFT5
  int ctrlRight = 0;  // kRIT5
  int ctrlEnd = 0;    // kEND5
  int ctrlHome = 0;   // kHOM5
};

// `value` is the character (a Unicode code point) or, when `functionKey`
// is set (get_wch returned KEY_CODE_YES), the ncurses key code.
std::optional<KeyCode> mapKey(int value, bool functionKey, const ExtendedKeyCodes& extended);

// A typed character: ASCII and the control codes as they are (Enter 10 and
// 13 both give 13, Delete 127 gives Backspace 8), other characters as their
// CP866 code; nothing for a character without a code.
std::optional<KeyCode> mapCharacter(char32_t c);

}  // namespace garland
