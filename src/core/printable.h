// printable: a name or an argument as garland prints it on standard error.
// Whatever the operator or the file system gave it, the line it goes into
// stays one line and sends the terminal nothing but text: control bytes, DEL,
// the C1 controls, the characters that turn the direction of the text or
// break the line (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C,
// U+FEFF, U+2028, U+2029) and bytes that are not UTF-8 are written as \xHH,
// byte by byte, and the backslash as \\. Other valid UTF-8 text (Cyrillic
// names, say) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace garland {

std::string printable(std::string_view text);

}  // namespace garland
