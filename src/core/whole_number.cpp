/*
 * Rounds doubles in two ways: one clamps what a long long cannot hold, the other raises a fatal
 * error at the caller's place.
 */
#include "core/whole_number.h"

#include <cmath>
#include <limits>

#include "core/fatal_error.h"

namespace garland {

long long roundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // the default rounding mode: ties to even
  if (r >= 9.2e18) return std::numeric_limits<long long>::max();
  if (r <= -9.2e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

int wholeNumber(double value, std::source_location where) {
  const double r = std::nearbyint(value);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(r >= -32768.0 && r <= 32767.0)) raiseFatal(message::kOverflow, where);
  return static_cast<int>(r);
}

}  // namespace garland
