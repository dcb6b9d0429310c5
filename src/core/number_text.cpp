// The number rules: free-form number text, digit fields and the value of a
// number text, all read from one exact decimal expansion or one scanner.
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace garland {

namespace {

// A finite number without its sign as significant decimal digits:
// magnitude = d1.d2d3... x 10^exponent. No leading or trailing zeros;
// zero has no digits.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

void dropTrailingZeros(Decimal& d) {
  const auto last = d.digits.find_last_not_of('0');
  d.digits.resize(last == std::string::npos ? 0 : last + 1);
}

// The exact decimal expansion of a finite magnitude. Every double is a
// finite binary fraction, so its expansion ends; it has at most 767
// significant digits, which the precision below covers, and to_chars
// writes the digits exactly at any precision.
Decimal exactDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  constexpr int kPrecision = 800;
  std::array<char, kPrecision + 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, kPrecision);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // "d.ddd...e+xx"
  const auto e = text.find('e');
  d.digits.reserve(e);
  d.digits += text[0];
  d.digits.append(text.substr(2, e - 2));
  std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent.front() == '-';
  exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
  if (negative) d.exponent = -d.exponent;
  dropTrailingZeros(d);
  return d;
}

// Keeps the first `count` significant digits; the others are dropped.
void cutTo(Decimal& d, int count) {
  if (static_cast<int>(d.digits.size()) <= count) return;
  d.digits.resize(static_cast<std::size_t>(std::max(count, 0)));
  dropTrailingZeros(d);
}

// Keeps the first `count` significant digits and rounds up when the first
// dropped digit is 5 or more; a carry through nines gives 1 with the
// exponent one higher. `count` may be 0 or negative: the kept position then
// lies left of the first digit.
void roundTo(Decimal& d, int count) {
  if (static_cast<int>(d.digits.size()) <= count) return;
  if (count < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits = "1";
      ++d.exponent;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  dropTrailingZeros(d);
}

// "+07", "-08", "+123": the exponent sign and at least two digits.
std::string exponentText(int exponent) {
  std::string text(1, exponent < 0 ? '-' : '+');
  const std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < 2) text += '0';
  return text + digits;
}

// The free form with `precision` significant digits and the exponent
// letter `letter`; `value` holds the number exactly.
std::string freeForm(double value, int precision, char letter) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NAN";
  if (std::isinf(value)) return text + "INF";
  Decimal d = exactDecimal(std::fabs(value));
  roundTo(d, precision);
  if (d.digits.empty()) return text + '0';

  const int n = static_cast<int>(d.digits.size());
  const int k = d.exponent - (n - 1);  // value = digits x 10^k
  if (k >= -precision && k <= precision && n + k <= precision) {
    const int whole = n + k;  // digits before the point
    if (whole <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-whole), '0');
      text += d.digits;
    } else if (whole < n) {
      text.append(d.digits, 0, static_cast<std::size_t>(whole));
      text += '.';
      text.append(d.digits, static_cast<std::size_t>(whole));
    } else {
      text += d.digits;
      text.append(static_cast<std::size_t>(k), '0');
    }
    return text;
  }
  text += d.digits[0];
  if (n > 1) {
    text += '.';
    text.append(d.digits, 1);
  }
  text += letter;
  return text + exponentText(d.exponent);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

struct ScannedNumber {
  double value = 0;
  std::size_t extent = 0;
};

// The one scanner behind numberValue and numberExtent.
ScannedNumber scanNumber(std::string_view text) {
  std::size_t i = 0;
  std::size_t end = 0;  // just behind the last character taken
  const auto skipBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  const auto take = [&] {
    ++i;
    end = i;
  };

  skipBlanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    take();
  }

  std::string mantissa;  // digits and the point, blanks left out
  bool sawDigit = false;
  bool sawPoint = false;
  for (;;) {
    skipBlanks();
    if (i >= text.size()) break;
    const char c = text[i];
    if (isDigit(c)) {
      sawDigit = true;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
    mantissa += c;
    take();
  }
  if (!sawDigit) return {};

  long exponent = 0;
  skipBlanks();
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    take();
    skipBlanks();
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      take();
    }
    constexpr long kExponentLimit = 1000000;  // far beyond any double
    for (;;) {
      skipBlanks();
      if (i >= text.size() || !isDigit(text[i])) break;
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
      take();
    }
    if (exponentNegative) exponent = -exponent;
  }

  ScannedNumber scanned;
  scanned.extent = end;
  const auto firstNonzero = mantissa.find_first_of("123456789");
  if (firstNonzero == std::string::npos) return scanned;
  // The decimal power of the first nonzero digit, to tell an overflow from
  // an underflow.
  const auto point = std::min(mantissa.find('.'), mantissa.size());
  const long firstPower = firstNonzero < point ? static_cast<long>(point - firstNonzero) - 1
                                               : -static_cast<long>(firstNonzero - point);
  if (mantissa.front() == '.') mantissa.insert(0, 1, '0');
  if (mantissa.back() == '.') mantissa += '0';
  mantissa += 'e';
  mantissa += std::to_string(exponent);
  double magnitude = 0;
  const auto result =
      std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    magnitude = firstPower + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  scanned.value = negative ? -magnitude : magnitude;
  return scanned;
}

}  // namespace

std::string formatNumber(float value) {
  return freeForm(static_cast<double>(value), 7, 'E');
}

std::string formatNumber(double value) {
  return freeForm(value, 16, 'D');
}

std::string formatField(std::string_view mask, double value) {
  const int width = static_cast<int>(std::count(mask.begin(), mask.end(), '#'));
  const bool negative = value < 0;
  if (std::isnan(value)) return "%NAN";
  if (std::isinf(value)) return negative ? "%-INF" : "%INF";

  // The digits of the value, up to 16 significant, rounded at the units.
  Decimal digits = exactDecimal(std::fabs(value));
  cutTo(digits, 16);
  Decimal whole = digits;
  roundTo(whole, whole.exponent + 1);

  std::string text;
  if (whole.digits.empty()) {
    text = "0";
  } else {
    if (negative) text += '-';
    text += whole.digits;
    text.append(static_cast<std::size_t>(whole.exponent + 1) - whole.digits.size(), '0');
  }

  const int excess = static_cast<int>(text.size()) - width;
  if (excess <= 0) return std::string(static_cast<std::size_t>(-excess), ' ') + text;
  if (excess <= 4) return "%" + text;

  // Exponent form: an integer of width - 1 significant digits times a power
  // of ten, its sign and digits filled with spaces on the left to the width.
  const int kept = std::max(width - 1, 1);
  Decimal mantissa = digits;
  roundTo(mantissa, kept);
  std::string head = negative ? "-" : "";
  head += mantissa.digits;
  head.append(static_cast<std::size_t>(kept) - mantissa.digits.size(), '0');
  if (static_cast<int>(head.size()) < width) {
    head.insert(0, static_cast<std::size_t>(width) - head.size(), ' ');
  }
  return "%" + head + "E" + exponentText(mantissa.exponent - (kept - 1));
}

double numberValue(std::string_view text) {
  return scanNumber(text).value;
}

std::size_t numberExtent(std::string_view text) {
  return scanNumber(text).extent;
}

}  // namespace garland
