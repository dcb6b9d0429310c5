// Real numbers used as whole numbers: rounded to the nearest integer, ties
// to even; a value that does not fit a 16-bit integer is an "Overflow".
#pragma once

#include <source_location>

namespace garland {

// Rounds ties to even; raises "Overflow" outside -32768..32767.
int wholeNumber(double value, std::source_location where = std::source_location::current());

// Rounds ties to even without a range check (NaN gives 0, values beyond the
// range of long long are clamped).
long long roundHalfEven(double value);

}  // namespace garland
