// KeyCode: what KeyboardBuffer::pollKey returns for one key: nothing, one
// character (its CP866 code), or the character 0 followed by a PC scan code
// for cursor, editing and function keys.
#pragma once

#include <cstdint>
#include <string>

namespace garland {

// PC scan codes of the keys the system recognises.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

// Character codes with a role of their own.
namespace ch {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kSpace = 32;
}  // namespace ch

class KeyCode {
 public:
  constexpr KeyCode() = default;

  static constexpr KeyCode character(std::uint8_t c) { return KeyCode(1, c); }
  static constexpr KeyCode extended(std::uint8_t scanCode) { return KeyCode(2, scanCode); }

  // Number of characters of the key text: 0, 1 or 2.
  constexpr int length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr bool isCharacter() const { return length_ == 1; }
  constexpr bool isExtended() const { return length_ == 2; }

  // The character of a one-character key (0 otherwise).
  constexpr std::uint8_t code() const { return length_ == 1 ? value_ : 0; }
  // The scan code of an extended key (0 otherwise).
  constexpr std::uint8_t scanCode() const { return length_ == 2 ? value_ : 0; }

  constexpr bool is(std::uint8_t c) const { return length_ == 1 && value_ == c; }
  constexpr bool is(char c) const { return is(static_cast<std::uint8_t>(c)); }
  // A letter command: the character in either case.
  constexpr bool isLetter(char upper) const {
    return is(upper) || is(static_cast<char>(upper - 'A' + 'a'));
  }

  // The key text as the PC gives it: "", one byte, or "\0" plus the scan code.
  std::string text() const {
    if (length_ == 0) return {};
    if (length_ == 1) return std::string(1, static_cast<char>(value_));
    return std::string{'\0', static_cast<char>(value_)};
  }

  friend constexpr bool operator==(const KeyCode&, const KeyCode&) = default;

 private:
  constexpr KeyCode(int length, std::uint8_t value) : length_(length), value_(value) {}
  int length_ = 0;
  std::uint8_t value_ = 0;
};

}  // namespace garland
