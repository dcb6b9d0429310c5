// StackDepth: the spread of the stack depths at which something happens
// again and again (a key read, say). A loop that goes round by returning
// keeps the spread small however many rounds it makes; one that goes round
// by calling itself grows it with every round.
#pragma once

#include <cstddef>
#include <cstdint>

namespace garland::testing {

class StackDepth {
 public:
  // Notes the depth of the caller (through the frame of note itself, which
  // lies just below the caller's).
  void note();

  // The highest minus the lowest frame address noted (0 before two notes).
  std::uintptr_t spread() const { return notes_ == 0 ? 0 : highest_ - lowest_; }
  std::size_t notes() const { return notes_; }

 private:
  std::uintptr_t lowest_ = UINTPTR_MAX;
  std::uintptr_t highest_ = 0;
  std::size_t notes_ = 0;
};

}  // namespace garland::testing
