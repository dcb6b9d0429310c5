// printable: a name or an argument as garland prints it on standard error.
// Whatever the operator or the file system gave it, the line it goes into
// stays one line and sends the terminal nothing but text: control bytes, DEL,
// the C1 controls and bytes that are not UTF-8 are written as \xHH, and the
// backslash as \\. Valid UTF-8 text (Cyrillic names, say) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace garland {

std::string printable(std::string_view text);

}  // namespace garland
