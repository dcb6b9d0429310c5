// The acceptance rules of line input: whether a typed line holds a text or
// a number, and which. A refused line is answered with "Redo from start"
// by inputText and inputNumber (line_input.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace garland {

// The text a line holds: leading spaces, tabs and line feeds skipped; a
// leading double quote takes everything up to the next one (or to the end),
// otherwise the text runs to the first comma or the end without its
// trailing spaces. Only blanks may follow; anything else refuses the line
// (no value).
std::optional<std::string> acceptText(std::string_view line);

struct NumberAcceptance {
  enum class Status { kAccepted, kRefused, kOverflow };
  Status status = Status::kRefused;
  float value = 0;  // the number when accepted

  bool accepted() const { return status == Status::kAccepted; }
};

// The number a line holds: one number by the rule of numberValue, blanks
// anywhere, or nothing at all (0). Any other character refuses the line; a
// number beyond single precision is an overflow.
NumberAcceptance acceptNumber(std::string_view line);

}  // namespace garland
