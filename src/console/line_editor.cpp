/*
 * Applies one key at a time to the typed line and reports what the caller has to echo. feed splits
 * keys into character codes and scan codes; their switches move position_, flip insert_ or change
 * line_ through type and erase. Those two report the first changed position, so an Effect without
 * a change can still mean a moved cursor or a flipped flag. position_ stays within 0 and
 * line_.size(), which the index arithmetic relies on. Enter and Ctrl+C leave the line as it is, so
 * each input needs a fresh LineEditor.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace garland {

namespace {

// Control characters with a role of their own in the line editor.
constexpr std::uint8_t kCtrlB = 2;   // previous word
constexpr std::uint8_t kCtrlE = 5;   // delete to the end
constexpr std::uint8_t kCtrlF = 6;   // next word
constexpr std::uint8_t kCtrlG = 7;   // no change
constexpr std::uint8_t kCtrlJ = 10;  // no change
constexpr std::uint8_t kCtrlK = 11;  // start of the line
constexpr std::uint8_t kCtrlL = 12;  // no change
constexpr std::uint8_t kCtrlN = 14;  // end of the line
constexpr std::uint8_t kCtrlR = 18;  // insert flag
constexpr std::uint8_t kCtrlT = 20;  // no change
constexpr std::uint8_t kCtrlU = 21;  // erase the line

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isFunctionKey(std::uint8_t scanCode) {
  return (scanCode >= scan::kF1 && scanCode <= scan::kF10) || scanCode == scan::kF11 ||
         scanCode == scan::kF12;
}

}  // namespace

LineEditor::Effect LineEditor::feed(KeyCode key) {
  if (key.isCharacter()) return feedCharacter(key.code());
  if (key.isExtended()) return feedExtended(key.scanCode());
  return {};
}

LineEditor::Effect LineEditor::feedCharacter(std::uint8_t c) {
  Effect effect;
  switch (c) {
    case ch::kEnter:
      effect.finish = Finish::kEnter;
      break;
    case ch::kCtrlC:
      effect.finish = Finish::kBreak;
      break;
    case ch::kBackspace:
      // With nothing to the left, the first character goes instead: at position 0, "abc" becomes
      // "bc".
      if (position_ > 0) {
        --position_;
        erase(position_, 1, effect);
      } else if (!line_.empty()) {
        erase(0, 1, effect);
      }
      break;
    case ch::kTab:
      // Types at least one space: from position 3 five, from 8 eight. Appending at 248, seven
      // spaces reach 255 and stay; the eighth fails and beeps.
      do {
        if (!type(ch::kSpace, effect)) {
          effect.beep = true;
          break;
        }
      } while (position_ % kTabWidth != 0);
      break;
    case ch::kEsc:
    case kCtrlU:
      erase(0, line_.size(), effect);
      position_ = 0;
      break;
    case kCtrlE:
      erase(position_, line_.size() - position_, effect);
      break;
    case kCtrlR:
      insert_ = !insert_;
      break;
    case kCtrlK:
      position_ = 0;
      break;
    case kCtrlN:
      position_ = line_.size();
      break;
    case kCtrlB:
      position_ = previousWordStart();
      break;
    case kCtrlF:
      position_ = nextWordStart();
      break;
    case kCtrlG:
    case kCtrlJ:
    case kCtrlL:
    case kCtrlT:
      break;
    default:
      // Control codes without a case above are typed into the line like letters.
      if (!type(c, effect)) effect.beep = true;
      break;
  }
  return effect;
}

LineEditor::Effect LineEditor::feedExtended(std::uint8_t scanCode) {
  Effect effect;
  switch (scanCode) {
    case scan::kLeft:
      if (position_ > 0) --position_;
      break;
    case scan::kRight:
      if (position_ < line_.size()) {
        ++position_;
      } else if (!type(ch::kSpace, effect)) {
        effect.beep = true;
      }
      break;
    case scan::kHome:
      position_ = 0;
      break;
    case scan::kEnd:
      position_ = line_.size();
      break;
    case scan::kCtrlLeft:
      position_ = previousWordStart();
      break;
    case scan::kCtrlRight:
      position_ = nextWordStart();
      break;
    case scan::kIns:
      insert_ = !insert_;
      break;
    case scan::kDel:
      // At the end of the line erase finds nothing to remove, so Del passes without a beep.
      erase(position_, 1, effect);
      break;
    case scan::kCtrlEnd:
      erase(position_, line_.size() - position_, effect);
      break;
    default:
      if (!isFunctionKey(scanCode)) effect.beep = true;
      break;
  }
  return effect;
}

bool LineEditor::type(std::uint8_t c, Effect& effect) {
  const char byte = static_cast<char>(c);
  // Overtype replaces only inside the line and appends at its end. A full line therefore still
  // accepts overtyping, while an insertion is refused.
  if (!insert_ && position_ < line_.size()) {
    line_[position_] = byte;
  } else if (line_.size() < kMaxLength) {
    line_.insert(position_, 1, byte);
  } else {
    return false;
  }
  markChanged(position_, effect);
  ++position_;
  return true;
}

void LineEditor::erase(std::size_t at, std::size_t count, Effect& effect) {
  // std::string::erase throws when `at` lies beyond the end; a count that is too large it cuts off
  // itself.
  if (at >= line_.size() || count == 0) return;
  line_.erase(at, count);
  markChanged(at, effect);
}

void LineEditor::markChanged(std::size_t from, Effect& effect) const {
  // kUnchanged is the largest size_t, so the first mark replaces it; a Tab from 3 marks 3 to 7 and
  // reports 3.
  effect.changedFrom = std::min(effect.changedFrom, from);
}

std::size_t LineEditor::previousWordStart() const {
  // In "ab, cd", position 5 leads to 4, and 4 passes the blank and comma to reach 0.
  std::size_t p = position_;
  while (p > 0 && !isWordCharacter(line_[p - 1])) --p;
  if (p == 0) return position_;
  while (p > 0 && isWordCharacter(line_[p - 1])) --p;
  return p;
}

std::size_t LineEditor::nextWordStart() const {
  std::size_t p = position_;
  while (p < line_.size() && isWordCharacter(line_[p])) ++p;
  while (p < line_.size() && !isWordCharacter(line_[p])) ++p;
  return p < line_.size() ? p : position_;
}

}  // namespace garland
