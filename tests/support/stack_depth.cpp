#include "support/stack_depth.h"

namespace garland::testing {

// Out of line (another translation unit than its callers), so the frame is
// always note's own, at the same distance below the caller's.
void StackDepth::note() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (frame < lowest_) lowest_ = frame;
  if (frame > highest_) highest_ = frame;
  ++notes_;
}

}  // namespace garland::testing
