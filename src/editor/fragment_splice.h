// The cuts and joins by which the editor's operations change the show
// text. A fragment number N is a real number: the cut positions
// are round(4N) and round(4N + 4), ties to even, so a fractional N cuts
// through the middle of fragments. Every cut is held inside the text.
#pragma once

#include <string>
#include <string_view>

namespace garland {

// The four characters (fewer at the end of the text) from character
// round(4N + 1), counted from 1: fragment N when N is whole.
std::string_view fragmentAt(std::string_view text, double n);

// The changes are made to the text itself, so that an edit of a large show
// does not hold it twice (a replacement of the same length, and a removal,
// need no room at all).

// Fragment N replaced by `replacement`: the first round(4N) characters,
// the replacement, and every character after the first round(4N) + 4.
void replaceFragmentIn(std::string& text, double n, std::string_view replacement);

// `content` inserted after fragment N, that is after the first
// round(4N + 4) characters.
void insertAfterFragmentIn(std::string& text, double n, std::string_view content);

// Fragment N removed: the first round(4N) characters and every character
// after the first round(4N) + 4.
void removeFragmentIn(std::string& text, double n);

}  // namespace garland
