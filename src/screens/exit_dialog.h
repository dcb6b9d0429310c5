// ExitDialog: "Закончить работу?" on ESC in the idle loop; ENTER ends the
// program through shutDown, ESC returns.
#pragma once

namespace garland {

struct Context;

class ExitDialog {
 public:
  enum class Answer { kStay, kExit };
  explicit ExitDialog(Context& context) : context_(context) {}
  // kExit after shutDown has run.
  Answer run();

 private:
  Context& context_;
};

// Lamps off, colours 7 on 0, a cleared screen; the caller then ends the
// program with exit code 0.
void shutDown(Context& context);

}  // namespace garland
