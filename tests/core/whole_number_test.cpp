// Tests of real numbers used as whole numbers: ties to even and the 16-bit
// range.
#include "core/whole_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/fatal_error.h"

namespace garland {
namespace {

// Each result is compared as an int, so -0.5 has to give plain 0. A tie goes to the even
// neighbour: 2.5 goes down to 2 and 3.5 up to 4. -32768.5 is a tie too and comes back to -32768,
// which keeps it in range.
TEST(WholeNumberTest, RoundsToNearestWithTiesToEven) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {
      {0.5, 0},           {1.5, 2},         {2.5, 2},
      {3.5, 4},           {-0.5, 0},        {-1.5, -2},
      {-2.5, -2},         {2.4999, 2},      {2.5001, 3},
      {-7.6, -8},         {32767.4, 32767}, {-32768.4, -32768},
      {-32768.5, -32768}, {32766.5, 32766}, {static_cast<double>(2.5f), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.value), c.expected) << c.value;
}

TEST(WholeNumberTest, OutsideSixteenBitsIsOverflow) {
  // The range applies to the rounded number: 32767.5 ties up to 32768 and -32768.6 goes to -32769,
  // both one past the end. Infinities and NaN give the same error.
  const double cases[] = {32767.5, 32768,    -32769,    -32768.6,    1e10,
                          -1e10,   HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (const double v : cases) {
    try {
      wholeNumber(v);
      ADD_FAILURE() << v << ": no error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Overflow") << v;
      EXPECT_EQ(e.module(), "whole_number_test") << "reported at the caller";
    }
  }
}

TEST(RoundHalfEvenTest, RoundsWithoutRangeCheck) {
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(-3.5), -4);
  EXPECT_EQ(roundHalfEven(40000.5), 40000);
  EXPECT_EQ(roundHalfEven(1e12 + 0.5), 1000000000000LL);
  // NaN becomes 0, and a value too large for long long stops at the nearer limit.
  EXPECT_EQ(roundHalfEven(std::nan("")), 0);
  EXPECT_EQ(roundHalfEven(1e30), std::numeric_limits<long long>::max());
  EXPECT_EQ(roundHalfEven(-HUGE_VAL), std::numeric_limits<long long>::min());
}

}  // namespace
}  // namespace garland
