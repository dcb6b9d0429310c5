// NextStep: where control goes when a screen is done. Screens that "never
// return" hand back the next step and one loop dispatches it, so that
// going round the screens never grows the stack.
#pragma once

namespace garland {

enum class NextStep {
  kMainScreen,   // MainScreen::enter: redraw, reload, a new show
  kIdleLoop,     // MainScreen::idleLoop
  kEditor,       // FragmentEditor::run
  kSpeedDialog,  // SpeedDialog::run
  kExit,         // the operator ended the program (exit code 0)
};

}  // namespace garland
