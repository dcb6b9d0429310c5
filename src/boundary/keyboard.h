// Keyboard: the keyboard status flags. setNumLock makes the numeric keypad
// type digits from start-up on.
#pragma once

namespace garland {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Switches NumLock on, keeping the other flags; idempotent.
  virtual void setNumLock() = 0;
};

}  // namespace garland
