// The number rules: the free-form text of a number, the digit fields "###"
// and "####", and the value of a text.
#pragma once

#include <string>
#include <string_view>

namespace garland {

// Sign position ("-" or a space) and the digits of a single-precision value
// (7 significant digits, exponent letter "E"), without the trailing space.
// The digits are cut from the exact decimal expansion of the value and
// rounded up when the first digit cut off is 5 or more. An infinity gives
// " INF" or "-INF", a NaN " NAN".
std::string formatNumber(float value);
// The same for a double-precision value (16 digits, exponent letter "D").
std::string formatNumber(double value);

// The text of `value` in a field of the mask ("###" or "####"): right-aligned,
// rounded half away from zero, with the "%" forms when it does not fit
// ("%1234"; "% 12E+06" when more than 4 characters too many). An infinity
// gives "%INF" or "%-INF", a NaN "%NAN".
std::string formatField(std::string_view mask, double value);

// The value of the leading number a text spells (blanks skipped anywhere,
// 0 when there is no digit): an optional sign, digits with an optional
// point, an optional exponent (E or D in either case, an optional sign,
// digits). Reading stops at the first character that does not fit.
// - An exponent letter without digits counts as exponent 0: "1E" is 1.
// - Type marks and the ampersand forms are not recognised: "12!" is 12,
//   "&H10" is 0.
// - A value beyond the double range is an infinity of its sign, one below
//   it 0; values beyond single precision are returned as they are (the
//   callers that keep them check).
double numberValue(std::string_view text);

// How much of `text` the number of numberValue takes: the position just
// behind its last character (blanks inside included, trailing blanks not),
// 0 when there is no digit. An exponent letter and sign without digits
// belong to the number ("1E+" has extent 3).
std::size_t numberExtent(std::string_view text);

}  // namespace garland
