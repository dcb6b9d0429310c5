// LineEditor: the editing rules of line input, without a screen. It holds
// the typed line (at most 255 CP866 bytes), the edit position and the insert
// flag, takes one key at a time and tells the caller what to echo: from
// which position the line changed, whether to beep, and whether the input
// ended (Enter) or the operator broke it off (Ctrl+C).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/key_code.h"

namespace garland {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  // Tab writes spaces up to the next edit position that is a multiple of this.
  static constexpr std::size_t kTabWidth = 8;

  enum class Finish { kNone, kEnter, kBreak };

  // What one key did.
  struct Effect {
    static constexpr std::size_t kUnchanged = std::string::npos;
    // The first position whose character was replaced, inserted, moved or
    // removed; every position behind it may have changed as well.
    std::size_t changedFrom = kUnchanged;
    bool beep = false;
    Finish finish = Finish::kNone;

    bool changed() const { return changedFrom != kUnchanged; }
  };

  // Applies one key. Word moves (Ctrl+Left/Ctrl+B, Ctrl+Right/Ctrl+F) go to
  // the start of the previous or next word made of A-Z, a-z and 0-9; where
  // there is no such word the position stays.
  Effect feed(KeyCode key);

  const std::string& line() const { return line_; }
  std::size_t position() const { return position_; }
  bool insertMode() const { return insert_; }

 private:
  Effect feedCharacter(std::uint8_t c);
  Effect feedExtended(std::uint8_t scanCode);
  // Types one character at the edit position; false (and nothing typed)
  // when the line is full.
  bool type(std::uint8_t c, Effect& effect);
  void erase(std::size_t at, std::size_t count, Effect& effect);
  void markChanged(std::size_t from, Effect& effect) const;
  std::size_t previousWordStart() const;
  std::size_t nextWordStart() const;

  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

}  // namespace garland
