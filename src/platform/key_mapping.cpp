/*
 * Translates one key from ncurses into a KeyCode. mapKey() sends characters on to mapCharacter()
 * and matches function keys first against the fixed ncurses codes, then against the codes looked
 * up for the current terminal. Both return nullopt for input without a role, so a caller has to
 * expect no key.
 */
#include "platform/key_mapping.h"

#include <curses.h>

#include "core/cp866.h"

namespace garland {

std::optional<KeyCode> mapCharacter(char32_t c) {
  // This test and the next come before the control range, which would otherwise return 10 as
  // Ctrl+J and give Enter two codes.
  if (c == 10 || c == 13) return KeyCode::character(ch::kEnter);
  if (c == 127 || c == 8) return KeyCode::character(ch::kBackspace);
  // Ctrl with a letter (1-26), Esc (27) and Ctrl with \ ] ^ _ (28-31).
  if (c >= 1 && c < 0x20) return KeyCode::character(static_cast<std::uint8_t>(c));
  if (c >= 0x20 && c < 0x7F) return KeyCode::character(static_cast<std::uint8_t>(c));
  if (c < 0x80) return std::nullopt;  // NUL
  const auto code = cp866FromUnicode(c);
  // A typed glyph of a control code (such as U+263A) must not pass for a
  // control key.
  if (!code || *code < 0x20) return std::nullopt;
  return KeyCode::character(*code);
}

std::optional<KeyCode> mapKey(int value, bool functionKey, const ExtendedKeyCodes& extended) {
  if (!functionKey) {
    if (value < 0) return std::nullopt;
    return mapCharacter(static_cast<char32_t>(value));
  }
  // ncurses numbers its function keys in a row, so KEY_F(3) gives kF1 + 2; F11 and F12 are mapped
  // one by one below.
  if (value >= KEY_F(1) && value <= KEY_F(10)) {
    return KeyCode::extended(static_cast<std::uint8_t>(scan::kF1 + (value - KEY_F(1))));
  }
  switch (value) {
    case KEY_F(11):
      return KeyCode::extended(scan::kF11);
    case KEY_F(12):
      return KeyCode::extended(scan::kF12);
    case KEY_HOME:
    case KEY_A1:
      return KeyCode::extended(scan::kHome);
    case KEY_UP:
      return KeyCode::extended(scan::kUp);
    case KEY_PPAGE:
    case KEY_A3:
      return KeyCode::extended(scan::kPgUp);
    case KEY_LEFT:
      return KeyCode::extended(scan::kLeft);
    case KEY_RIGHT:
      return KeyCode::extended(scan::kRight);
    case KEY_END:
    case KEY_C1:
      return KeyCode::extended(scan::kEnd);
    case KEY_DOWN:
      return KeyCode::extended(scan::kDown);
    case KEY_NPAGE:
    case KEY_C3:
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
  // A zero in `extended` marks a key the terminal lacks, so a value of 0 must leave before these
  // comparisons or it would pass for one of them.
  if (value == 0) return std::nullopt;
  if (value == extended.ctrlLeft) return KeyCode::extended(scan::kCtrlLeft);
  if (value == extended.ctrlRight) return KeyCode::extended(scan::kCtrlRight);
  if (value == extended.ctrlEnd) return KeyCode::extended(scan::kCtrlEnd);
  if (value == extended.ctrlHome) return KeyCode::extended(scan::kCtrlHome);
  return std::nullopt;  // mouse, resize and keys without a role
}

}  // namespace garland
