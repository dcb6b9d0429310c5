// The number rules: the free-form text of a number, the digit fields "###"
// and "####", and the value of a text.
#pragma once

#include <string>
#include <string_view>

namespace garland {

// Sign position ("-" or a space) and the digits of a single-precision value
// (7 significant digits, exponent letter "E"), without the trailing space.
std::string formatNumber(float value);
// The same for a double-precision value (16 digits, exponent letter "D").
std::string formatNumber(double value);

// The text of `value` in a field of the mask ("###" or "####"): right-aligned,
// rounded half away from zero, with the "%" forms when it does not fit.
std::string formatField(std::string_view mask, double value);

// The value of the leading number a text spells (blanks skipped anywhere,
// 0 when there is no digit).
double numberValue(std::string_view text);

// How much of `text` the number of numberValue takes: the position just
// behind its last character (blanks included), 0 when there is no number.
std::size_t numberExtent(std::string_view text);

}  // namespace garland
