/*
 * Turns one key report into a KeyCode, or into nothing. mapKey is the entry for ncurses values:
 * plain characters go on to mapCharacter, the privately defined keypad codes and the keypad's
 * corner keys to mapKeypadKey, and the remaining function keys are matched here. The extended keys
 * come last, because their codes are known only at run time. No state is kept, so the NumLock flag
 * and the extended codes come in with each call.
 */
#include "platform/terminal/key_mapping.h"

#include <curses.h>

#include "core/cp866.h"

namespace garland {

std::optional<KeyCode> mapCharacter(char32_t c) {
  if (c == 13) return KeyCode::character(ch::kEnter);
  if (c == 127 || c == 8) return KeyCode::character(ch::kBackspace);
  // Ctrl with a letter (1-26, Ctrl+J among them), Esc (27) and Ctrl with
  // \ ] ^ _ (28-31).
  if (c >= 1 && c < 0x20) return KeyCode::character(static_cast<std::uint8_t>(c));
  if (c >= 0x20 && c < 0x7F) return KeyCode::character(static_cast<std::uint8_t>(c));
  if (c < 0x80) return std::nullopt;  // NUL
  // Beyond ASCII the character must have a place in CP866: U+0416 comes back as 0x86, while a
  // character outside the set gives nothing.
  const auto code = cp866FromUnicode(c);
  // A typed glyph of a control code (such as U+263A) must not pass for a
  // control key.
  if (!code || *code < 0x20) return std::nullopt;
  return KeyCode::character(*code);
}

std::optional<KeyCode> mapKeypadKey(KeypadKey key, bool numLock) {
  // Enter and the operators return before NumLock is looked at, so below this switch only the
  // digits and the point remain.
  switch (key) {
    case KeypadKey::kEnter:
      return KeyCode::character(ch::kEnter);
    case KeypadKey::kPlus:
      return KeyCode::character('+');
    case KeypadKey::kMinus:
      return KeyCode::character('-');
    case KeypadKey::kTimes:
      return KeyCode::character('*');
    case KeypadKey::kDivide:
      return KeyCode::character('/');
    default:
      break;
  }
  if (numLock) {
    if (key == KeypadKey::kPoint) return KeyCode::character('.');
    // Relies on k0 to k9 having the enum values 0 to 9: k7 gives '0' + 7, which is '7'. The point
    // has to be handled before this line, as its value 10 would give ':'.
    return KeyCode::character(static_cast<std::uint8_t>('0' + static_cast<int>(key)));
  }
  switch (key) {
    case KeypadKey::k0:
      return KeyCode::extended(scan::kIns);
    case KeypadKey::k1:
      return KeyCode::extended(scan::kEnd);
    case KeypadKey::k2:
      return KeyCode::extended(scan::kDown);
    case KeypadKey::k3:
      return KeyCode::extended(scan::kPgDn);
    case KeypadKey::k4:
      return KeyCode::extended(scan::kLeft);
    case KeypadKey::k6:
      return KeyCode::extended(scan::kRight);
    case KeypadKey::k7:
      return KeyCode::extended(scan::kHome);
    case KeypadKey::k8:
      return KeyCode::extended(scan::kUp);
    case KeypadKey::k9:
      return KeyCode::extended(scan::kPgUp);
    case KeypadKey::kPoint:
      return KeyCode::extended(scan::kDel);
    default:
      return std::nullopt;  // the 5
  }
}

std::optional<KeyCode> mapKey(int value, bool functionKey, const ExtendedKeyCodes& extended,
                              bool numLock) {
  if (!functionKey) {
    // A negative value would turn into a huge code point in the cast below.
    if (value < 0) return std::nullopt;
    return mapCharacter(static_cast<char32_t>(value));
  }
  // The range test holds only while k0 stays the first and kDivide the last enumerator. Code
  // 0x2007 is then k7, and 0x200F is kDivide.
  if (value >= keypadCode(KeypadKey::k0) && value <= keypadCode(KeypadKey::kDivide)) {
    return mapKeypadKey(static_cast<KeypadKey>(value - kKeypadCodeBase), numLock);
  }
  if (value >= KEY_F(1) && value <= KEY_F(10)) {
    // Counts on the scan codes of F1 to F10 being consecutive: KEY_F(3) gives kF1 + 2. F11 and F12
    // have codes of their own in the switch below.
    return KeyCode::extended(static_cast<std::uint8_t>(scan::kF1 + (value - KEY_F(1))));
  }
  switch (value) {
    case KEY_F(11):
      return KeyCode::extended(scan::kF11);
    case KEY_F(12):
      return KeyCode::extended(scan::kF12);
    // The keypad's corners and centre, where the terminal names them.
    case KEY_A1:
      return mapKeypadKey(KeypadKey::k7, numLock);
    case KEY_A3:
      return mapKeypadKey(KeypadKey::k9, numLock);
    case KEY_B2:
      return mapKeypadKey(KeypadKey::k5, numLock);
    case KEY_C1:
      return mapKeypadKey(KeypadKey::k1, numLock);
    case KEY_C3:
      return mapKeypadKey(KeypadKey::k3, numLock);
    case KEY_HOME:
      return KeyCode::extended(scan::kHome);
    case KEY_UP:
      return KeyCode::extended(scan::kUp);
    case KEY_PPAGE:
      return KeyCode::extended(scan::kPgUp);
    case KEY_LEFT:
      return KeyCode::extended(scan::kLeft);
    case KEY_RIGHT:
      return KeyCode::extended(scan::kRight);
    case KEY_END:
      return KeyCode::extended(scan::kEnd);
    case KEY_DOWN:
      return KeyCode::extended(scan::kDown);
    case KEY_NPAGE:
      return KeyCode::extended(scan::kPgDn);
    case KEY_IC:
      return KeyCode::extended(scan::kIns);
    case KEY_DC:
      return KeyCode::extended(scan::kDel);
    case KEY_ENTER:
      return KeyCode::character(ch::kEnter);
    case KEY_BACKSPACE:
      return KeyCode::character(ch::kBackspace);
    default:
      break;
  }
  // An extended key the terminal lacks is stored as 0, so a value of 0 would otherwise pass for
  // Ctrl+Left or another missing key.
  if (value == 0) return std::nullopt;
  if (value == extended.ctrlLeft) return KeyCode::extended(scan::kCtrlLeft);
  if (value == extended.ctrlRight) return KeyCode::extended(scan::kCtrlRight);
  if (value == extended.ctrlEnd) return KeyCode::extended(scan::kCtrlEnd);
  if (value == extended.ctrlHome) return KeyCode::extended(scan::kCtrlHome);
  return std::nullopt;  // mouse, resize and keys without a role
}

}  // namespace garland
