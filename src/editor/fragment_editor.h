// FragmentEditor: the 43-row list of the show's fragments with its key loop,
// and the operations that edit, add and delete fragments. Every change is
// saved at once and read back before the list shows it.
#pragma once

#include "player/next_step.h"

namespace garland {

struct Context;

class FragmentEditor {
 public:
  explicit FragmentEditor(Context& context) : context_(context) {}

  // Enters the editor and runs it until Q; the main screen follows.
  NextStep run();

  // Where the key loop goes after an operation.
  enum class Reentry { kRedrawList, kReset, kLeave };

  float topNumber = 0;

  Reentry editFragment();
  Reentry addFragment();
  Reentry deleteFragment();
  Reentry confirmDeleteAll();
  // true for ENTER, false for ESC.
  bool waitAnswer();

  void reset();
  void redrawList();

 private:
  Context& context_;
};

}  // namespace garland
