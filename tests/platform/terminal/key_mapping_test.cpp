// Key mapping: ncurses keys to the PC key codes the system tests.
#include "platform/terminal/key_mapping.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace garland {
namespace {

// The extended-key codes of tmux-256color (kLFT5, kRIT5, kEND5, kHOM5).
constexpr ExtendedKeyCodes kTmux{553, 568, 534, 539};

struct FunctionKeyCase {
  int ncurses;
  std::uint8_t scanCode;
};

TEST(KeyMappingTest, CursorEditingAndFunctionKeysGiveScanCodes) {
  const FunctionKeyCase cases[] = {
      {KEY_HOME, scan::kHome},
      {KEY_UP, scan::kUp},
      {KEY_PPAGE, scan::kPgUp},
      {KEY_LEFT, scan::kLeft},
      {KEY_RIGHT, scan::kRight},
      {KEY_END, scan::kEnd},
      {KEY_DOWN, scan::kDown},
      {KEY_NPAGE, scan::kPgDn},
      {KEY_IC, scan::kIns},
      {KEY_DC, scan::kDel},
      {KEY_F(1), 59},
      {KEY_F(2), 60},
      {KEY_F(9), 67},
      {KEY_F(10), 68},
      {KEY_F(11), scan::kF11},
      {KEY_F(12), scan::kF12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapKey(c.ncurses, true, kTmux), KeyCode::extended(c.scanCode)) << c.ncurses;
  }
}

TEST(KeyMappingTest, ExtendedKeysUseTheCodesLookedUpForTheTerminal) {
  EXPECT_EQ(mapKey(553, true, kTmux), KeyCode::extended(scan::kCtrlLeft));
  EXPECT_EQ(mapKey(568, true, kTmux), KeyCode::extended(scan::kCtrlRight));
  EXPECT_EQ(mapKey(534, true, kTmux), KeyCode::extended(scan::kCtrlEnd));
  EXPECT_EQ(mapKey(539, true, kTmux), KeyCode::extended(scan::kCtrlHome));
  // xterm-256color numbers them differently: 553 means nothing there.
  const ExtendedKeyCodes xterm{550, 565, 531, 536};
  EXPECT_EQ(mapKey(550, true, xterm), KeyCode::extended(scan::kCtrlLeft));
  EXPECT_EQ(mapKey(553, true, xterm), std::nullopt);
  // A terminal without the keys (codes 0) maps no key to them.
  EXPECT_EQ(mapKey(553, true, ExtendedKeyCodes{}), std::nullopt);
  EXPECT_EQ(mapKey(0, true, ExtendedKeyCodes{}), std::nullopt);
}

TEST(KeyMappingTest, EnterAndBackspaceInAllTheirForms) {
  // Enter is 13, from the main keyboard or the keypad (whose sequence ESC O M
  // the terminal layer defines as its code); 10 is Ctrl+J and stays 10.
  EXPECT_EQ(mapKey(13, false, kTmux), KeyCode::character(13));
  EXPECT_EQ(mapKey(KEY_ENTER, true, kTmux), KeyCode::character(13));
  for (const bool numLock : {true, false}) {
    EXPECT_EQ(mapKey(keypadCode(KeypadKey::kEnter), true, kTmux, numLock), KeyCode::character(13));
  }
  EXPECT_EQ(mapKey(10, false, kTmux), KeyCode::character(10));
  for (const int c : {8, 127}) EXPECT_EQ(mapKey(c, false, kTmux), KeyCode::character(8)) << c;
  EXPECT_EQ(mapKey(KEY_BACKSPACE, true, kTmux), KeyCode::character(8));
}

struct KeypadCase {
  KeypadKey key{};
  KeyCode withNumLock;
  std::optional<KeyCode> withoutNumLock;
};

TEST(KeyMappingTest, KeypadKeysTypeDigitsWithNumLockAndMoveWithout) {
  const auto c = [](char text) { return KeyCode::character(static_cast<std::uint8_t>(text)); };
  const auto x = [](std::uint8_t code) { return KeyCode::extended(code); };
  const KeypadCase cases[] = {
      {KeypadKey::k0, c('0'), x(scan::kIns)},     {KeypadKey::k1, c('1'), x(scan::kEnd)},
      {KeypadKey::k2, c('2'), x(scan::kDown)},    {KeypadKey::k3, c('3'), x(scan::kPgDn)},
      {KeypadKey::k4, c('4'), x(scan::kLeft)},    {KeypadKey::k5, c('5'), std::nullopt},
      {KeypadKey::k6, c('6'), x(scan::kRight)},   {KeypadKey::k7, c('7'), x(scan::kHome)},
      {KeypadKey::k8, c('8'), x(scan::kUp)},      {KeypadKey::k9, c('9'), x(scan::kPgUp)},
      {KeypadKey::kPoint, c('.'), x(scan::kDel)}, {KeypadKey::kPlus, c('+'), c('+')},
      {KeypadKey::kMinus, c('-'), c('-')},        {KeypadKey::kTimes, c('*'), c('*')},
      {KeypadKey::kDivide, c('/'), c('/')},
  };
  for (const KeypadCase& k : cases) {
    const int code = keypadCode(k.key);
    EXPECT_EQ(mapKey(code, true, kTmux, true), k.withNumLock) << code;
    EXPECT_EQ(mapKey(code, true, kTmux, false), k.withoutNumLock) << code;
  }
  // The corners and the centre, where terminfo names them, follow the same rule.
  const std::pair<int, KeypadKey> named[] = {{KEY_A1, KeypadKey::k7},
                                             {KEY_A3, KeypadKey::k9},
                                             {KEY_B2, KeypadKey::k5},
                                             {KEY_C1, KeypadKey::k1},
                                             {KEY_C3, KeypadKey::k3}};
  for (const auto& [curses, key] : named) {
    for (const bool numLock : {true, false}) {
      EXPECT_EQ(mapKey(curses, true, kTmux, numLock), mapKeypadKey(key, numLock)) << curses;
    }
  }
}

TEST(KeyMappingTest, EveryKeypadSequenceHasAKeyAndNoneIsCtrlJ) {
  // The sequences the terminal layer defines: the ten digits, the point,
  // Enter and the operators of tmux and xterm, each a distinct string.
  std::set<std::string> seen;
  std::set<KeypadKey> keys;
  for (const KeypadSequence& k : kKeypadSequences) {
    EXPECT_EQ(std::string(k.sequence).substr(0, 2), "\033O") << k.sequence;
    EXPECT_TRUE(seen.insert(k.sequence).second) << k.sequence;
    keys.insert(k.key);
  }
  EXPECT_EQ(keys.size(), 16u);
}

TEST(KeyMappingTest, ControlCodesTabAndEscPassAsTheyAre) {
  for (int c = 1; c <= 26; ++c) {
    if (c == 8 || c == 13) continue;  // Backspace and Enter, above
    EXPECT_EQ(mapKey(c, false, kTmux), KeyCode::character(static_cast<std::uint8_t>(c))) << c;
  }
  EXPECT_EQ(mapKey(3, false, kTmux), KeyCode::character(ch::kCtrlC));
  EXPECT_EQ(mapKey(9, false, kTmux), KeyCode::character(ch::kTab));
  EXPECT_EQ(mapKey(27, false, kTmux), KeyCode::character(ch::kEsc));
  EXPECT_EQ(mapKey(0, false, kTmux), std::nullopt);
}

TEST(KeyMappingTest, TypedCharactersArriveAsTheirCp866Codes) {
  const std::pair<char32_t, std::uint8_t> cases[] = {
      {U' ', 32},   {U'a', 'a'},  {U'~', '~'},       {U'А', 0x80},      {U'Ж', 0x86}, {U'Я', 0x9F},
      {U'а', 0xA0}, {U'п', 0xAF}, {U'р', 0xE0},      {U'я', 0xEF},      {U'Ё', 0xF0}, {U'ё', 0xF1},
      {U'№', 0xFC}, {U'░', 0xB0}, {U'\u00A0', 0xFF}, {U'\u2302', 0x7F},
  };
  for (const auto& [unicode, code] : cases) {
    EXPECT_EQ(mapKey(static_cast<int>(unicode), false, kTmux), KeyCode::character(code))
        << std::hex << static_cast<int>(unicode);
  }
}

TEST(KeyMappingTest, KeysWithoutARoleAreDropped) {
  // Characters without a CP866 code, C1 controls, and glyphs of control codes
  // (a typed U+263A must not pass for Ctrl+A).
  for (const char32_t c : {U'€', U'ä', U'\u0085', U'\u263A', U'\u2007', U'\U0001F600'}) {
    EXPECT_EQ(mapKey(static_cast<int>(c), false, kTmux), std::nullopt)
        << std::hex << static_cast<int>(c);
  }
  for (const int key : {KEY_MOUSE, KEY_RESIZE, KEY_F(13), KEY_BEG, KEY_SLEFT}) {
    EXPECT_EQ(mapKey(key, true, kTmux), std::nullopt) << key;
  }
  EXPECT_EQ(mapKey(-1, false, kTmux), std::nullopt);
}

}  // namespace
}  // namespace garland
