// Key mapping: turns what ncurses reports for one key (the value from
// get_wch and whether it was a function key) into the system's KeyCode, or
// into nothing for keys without a role (mouse, resize, unknown keys). Pure:
// the codes of the terminal's extended keys are looked up once at start and
// passed in.
//
// The numeric keypad stays in the terminal's application mode, where its
// keys arrive as sequences of their own (keypad Enter ESC O M, the digits
// ESC O p to ESC O y), apart from Enter (13) and Ctrl+J (10). The terminal
// layer defines them for ncurses with the codes keypadCode gives, and the
// NumLock flag decides whether they type digits or move as the cursor block.
#pragma once

#include <array>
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

// The keys of the numeric keypad.
enum class KeypadKey {
  k0,
  k1,
  k2,
  k3,
  k4,
  k5,
  k6,
  k7,
  k8,
  k9,
  kPoint,
  kEnter,
  kPlus,
  kMinus,
  kTimes,
  kDivide,
};

// A keypad key and the sequence the terminal sends for it in application
// keypad mode.
struct KeypadSequence {
  const char* sequence;
  KeypadKey key;
};

// What tmux and xterm send ("ESC O u" and "ESC O E" are both the 5, the
// comma stands on the point's key of some layouts).
inline constexpr std::array<KeypadSequence, 18> kKeypadSequences = {{
    {"\033Op", KeypadKey::k0},
    {"\033Oq", KeypadKey::k1},
    {"\033Or", KeypadKey::k2},
    {"\033Os", KeypadKey::k3},
    {"\033Ot", KeypadKey::k4},
    {"\033Ou", KeypadKey::k5},
    {"\033OE", KeypadKey::k5},
    {"\033Ov", KeypadKey::k6},
    {"\033Ow", KeypadKey::k7},
    {"\033Ox", KeypadKey::k8},
    {"\033Oy", KeypadKey::k9},
    {"\033On", KeypadKey::kPoint},
    {"\033Ol", KeypadKey::kPoint},
    {"\033OM", KeypadKey::kEnter},
    {"\033Ok", KeypadKey::kPlus},
    {"\033Om", KeypadKey::kMinus},
    {"\033Oj", KeypadKey::kTimes},
    {"\033Oo", KeypadKey::kDivide},
}};

// The ncurses key code a keypad key is defined with: far above the codes
// ncurses gives keys itself.
inline constexpr int kKeypadCodeBase = 0x2000;
constexpr int keypadCode(KeypadKey key) {
  return kKeypadCodeBase + static_cast<int>(key);
}

// `value` is the character (a Unicode code point) or, when `functionKey`
// is set (get_wch returned KEY_CODE_YES), the ncurses key code. `numLock`:
// the keypad types digits (otherwise its keys are the cursor block's).
std::optional<KeyCode> mapKey(int value, bool functionKey, const ExtendedKeyCodes& extended,
                              bool numLock = true);

// A keypad key: with NumLock the digits and the point, without it the
// cursor and editing keys printed below them (the 5 then has no role);
// Enter and the operators either way.
std::optional<KeyCode> mapKeypadKey(KeypadKey key, bool numLock);

// A typed character: ASCII and the control codes as they are (Ctrl+J 10 is
// not Enter 13; Delete 127 gives Backspace 8), other characters as their
// CP866 code; nothing for a character without a code.
std::optional<KeyCode> mapCharacter(char32_t c);

}  // namespace garland
