// The cuts and joins by which the editor's operations form a new show text
// from the old one. A fragment number N is a real number: the cut positions
// are round(4N) and round(4N + 4), ties to even, so a fractional N cuts
// through the middle of fragments. Every cut is held inside the text.
#pragma once

#include <string>
#include <string_view>

namespace garland {

// The four characters (fewer at the end of the text) from character
// round(4N + 1), counted from 1: fragment N when N is whole.
std::string_view fragmentAt(std::string_view text, double n);

// Fragment N replaced by `replacement`: the first round(4N) characters,
// the replacement, and every character after the first round(4N) + 4.
std::string replaceFragment(std::string_view text, double n, std::string_view replacement);

// `content` inserted after fragment N, that is after the first
// round(4N + 4) characters.
std::string insertAfterFragment(std::string_view text, double n, std::string_view content);

// Fragment N removed: the first round(4N) characters and every character
// after the first round(4N) + 4.
std::string removeFragment(std::string_view text, double n);

}  // namespace garland
