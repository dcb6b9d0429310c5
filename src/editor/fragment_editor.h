// FragmentEditor: the 43-row list of the show's fragments with its key loop,
// and the operations that edit, add and delete fragments. Every change is
// saved at once and read back before the list shows it.
#pragma once

#include <optional>

#include "core/key_code.h"
#include "screens/next_step.h"

namespace garland {

struct Context;

class FragmentEditor {
 public:
  explicit FragmentEditor(Context& context) : context_(context) {}

  // Enters the editor and runs it until Q; the main screen follows.
  NextStep run();

  // Where the key loop goes after an operation. The editor's screens hand
  // this back instead of calling each other, so that any number of
  // operations in a row never grows the stack.
  enum class Reentry { kRedrawList, kReset, kLeave };

  // The fragment number on the first row of the list box.
  double topNumber = 0;

  Reentry editFragment();
  Reentry addFragment();
  Reentry deleteFragment();
  Reentry confirmDeleteAll();
  // true for ENTER, false for ESC.
  bool waitAnswer();

  // groupCount from the show text, topNumber 0, the key-help panel, the list.
  void reset();
  // The list box for topNumber, then the keys typed ahead are discarded.
  void redrawList();

  // The list box's geometry and steps.
  static constexpr int kListRows = 19;
  static constexpr double kPageStep = 18;
  // End shows the last 17 fragments.
  static constexpr double kEndRows = 17;

 private:
  // The number of the last fragment: groupCount - 1.
  double last() const;
  // The key wait of the list. While the terminal is too small for the 43
  // rows, its notice names ESC and Q, which leave the editor, and every
  // other key typed is dropped.
  KeyCode waitForListKey();
  // What a key of the list does; nothing for a key without a role.
  std::optional<Reentry> dispatch(const KeyCode& key);
  // topNumber = groupCount - 17, but never below fragment 0.
  void showLastFragments();
  // Q: back to the 25-row screen and the main screen.
  NextStep leave();
  // One fragment row of the list at the cursor's row.
  void drawListRow(double n);
  // "Содержание фрагмента - " and the four characters of fragment N.
  void showFragmentContent(double n);

  Context& context_;
};

}  // namespace garland
