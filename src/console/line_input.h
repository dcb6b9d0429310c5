// Line input: a line typed after a prompt, echoed on the screen as the line
// editor changes it, and accepted as a text or a number (line_acceptance.h).
// An unacceptable line is answered with "Redo from start" and asked again.
// While it waits for a key, the cursor shows in the shape of the insert
// flag; otherwise it is hidden. Ctrl+C writes "*Break*" behind the line and
// throws BreakRequest.
#pragma once

#include <string>
#include <string_view>

#include "core/fatal_error.h"

namespace garland {

class Screen;
class KeyboardBuffer;

std::string inputText(Screen& screen, KeyboardBuffer& keys, std::string_view prompt);
float inputNumber(Screen& screen, KeyboardBuffer& keys, std::string_view prompt);

}  // namespace garland
