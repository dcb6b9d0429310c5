// The error report, written once at the top of the program before it ends:
// after a fatal error, the message with the module and the code address it
// came from; after Ctrl+C in a line input, only the tail. Both tell the
// operator to hit any key and wait, after a short pause, for one key.
#pragma once

#include <functional>

namespace garland {

class Screen;
class KeyboardBuffer;
class Timer;
class FatalError;

// What happens once a report is on the screen, before its pause and its key.
using ReportShown = std::function<void()>;

// Writes the report for `error` in light grey on black, calls `shown`, and
// waits for one key; the pause sleeps on `timer`.
void fatalErrorReport(Screen& screen, KeyboardBuffer& keys, Timer& timer, const FatalError& error,
                      const ReportShown& shown = {});
// The tail of the report after Ctrl+C in a line input ("*Break*" is
// already written): a line end, "Hit any key to return to system", then
// `shown`, the short pause, flushed keys, one key, a line end.
void breakReport(Screen& screen, KeyboardBuffer& keys, Timer& timer, const ReportShown& shown = {});

}  // namespace garland
