#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace garland {
namespace {

struct FloatCase {
  float value;
  std::string_view text;
};

TEST(FormatNumberTest, SinglePrecisionFreeForm) {
  const FloatCase cases[] = {
      // Plain forms.
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {5.0f, " 5"},
      {-5.0f, "-5"},
      {0.5f, " .5"},
      {0.05f, " .05"},
      {-0.25f, "-.25"},
      {12.5f, " 12.5"},
      {1200.0f, " 1200"},
      {1234567.0f, " 1234567"},
      {1000000.0f, " 1000000"},
      {0.1234567f, " .1234567"},
      {1e-7f, " .0000001"},
      {1.5e-6f, " .0000015"},
      // Exponent forms: too many digits before the point, or too small.
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {99999992.0f, " 9.999999E+07"},
      {1e-8f, " 1E-08"},
      {1.5e-7f, " 1.5E-07"},
      {-1.5e-8f, "-1.5E-08"},
      {0.01234567f, " 1.234567E-02"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatNumberTest, SevenDigitRoundingActsOnTheExactExpansion) {
  const FloatCase cases[] = {
      // 0.1f is 0.100000001490116...: the cut digits are dropped.
      {0.1f, " .1"},
      // 8.02f is 8.0200004577...: rounding to 8 digits first would give 8.020001.
      {8.02f, " 8.02"},
      // The first cut digit exactly 5 rounds up.
      {1234567.5f, " 1234568"},
      {1234567.25f, " 1234567"},
      // A carry through nines: 7.99999952... gives 8.
      {7.9999995f, " 8"},
      // All nines become 1 and the exponent grows: 0.01f is 0.0099999997764...,
      // 1e-6f is 9.999999975e-07, 1e11f is 99999997952.
      {0.01f, " .01"},
      {-1e-6f, "-.000001"},
      {1e11f, " 1E+11"},
      // The float below 1 is 0.99999994039...: no carry.
      {0.99999995f, " .9999999"},
      // 9999999.5 is already ten million in single precision.
      {9999999.5f, " 1E+07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatNumberTest, DoublePrecisionUsesSixteenDigitsAndLetterD) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {0.0, " 0"},
      {0.1, " .1"},
      {-2.5, "-2.5"},
      {1.0 / 3.0, " .3333333333333333"},
      // The single-precision 0.1 keeps its exact digits in double precision.
      {static_cast<double>(0.1f), " .1000000014901161"},
      // 0.068 is 0.06800000000000000488...: no double rounding.
      {0.068, " .068"},
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e16, " 1D+16"},
      {1e-17, " 1D-17"},
      // 1e-16 is 9.99999999999999979e-17: sixteen nines carry into .0000000000000001.
      {1e-16, " .0000000000000001"},
      {1e300, " 1D+300"},
      {-1.5e-300, "-1.5D-300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatNumberTest, InfinitiesAndNanHaveATextOfTheirOwn) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(formatNumber(inf), " INF");
  EXPECT_EQ(formatNumber(-inf), "-INF");
  EXPECT_EQ(formatNumber(std::numeric_limits<float>::quiet_NaN()), " NAN");
  EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN()), " NAN");
}

TEST(FormatFieldTest, RoundsHalfAwayFromZeroAndAlignsRight) {
  const struct {
    std::string_view mask;
    double value;
    std::string_view text;
  } cases[] = {
      {"###", 7, "  7"},
      {"####", 0, "   0"},
      {"###", -5, " -5"},
      {"####", 27, "  27"},
      {"####", 9999, "9999"},
      {"####", 12.5, "  13"},
      {"###", 0.5, "  1"},
      {"###", 2.5, "  3"},
      {"###", -2.5, " -3"},
      {"###", -0.5, " -1"},
      {"###", 0.4, "  0"},
      // A negative value that rounds to zero has no sign.
      {"###", -0.4, "  0"},
      {"###", 99.5, "100"},
      {"####", -999, "-999"},
      // Just below one half: the exact digits decide, not a rounded text.
      {"###", static_cast<double>(0.49999997f), "  0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatField(c.mask, c.value), c.text) << c.mask << " " << c.value;
  }
}

TEST(FormatFieldTest, OverflowForms) {
  const struct {
    std::string_view mask;
    double value;
    std::string_view text;
  } cases[] = {
      // One to four characters too many: "%" and all digits.
      {"###", 1234, "%1234"},
      {"###", -123, "%-123"},
      {"###", 999.5, "%1000"},
      {"###", -99.5, "%-100"},
      {"####", 10000, "%10000"},
      {"###", 1234567, "%1234567"},
      {"####", 12345678, "%12345678"},
      // More than four too many: w - 1 significant digits, filled to w before the "E".
      {"###", 12345678, "% 12E+06"},
      {"###", -12345678, "%-12E+06"},
      {"###", -1234567, "%-12E+05"},
      {"####", 123456789, "% 123E+06"},
      {"####", -12345678, "%-123E+05"},
      {"###", 12500000, "% 13E+06"},
      {"###", 99500000, "% 10E+07"},
      {"###", 1e20, "% 10E+19"},
      {"####", 1e20, "% 100E+18"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatField(c.mask, c.value), c.text) << c.mask << " " << c.value;
  }
}

TEST(FormatFieldTest, InfinitiesAndNan) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(formatField("###", inf), "%INF");
  EXPECT_EQ(formatField("###", -inf), "%-INF");
  EXPECT_EQ(formatField("####", std::numeric_limits<double>::quiet_NaN()), "%NAN");
}

TEST(NumberValueTest, ValueAndExtentOfTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string_view text;
    double value;
    std::size_t extent;
  } cases[] = {
      {"0090", 90, 4},
      {"1E2", 100, 3},
      {"0-5", 0, 1},
      {"-5", -5, 2},
      {"+7", 7, 2},
      {" 1 2", 12, 4},
      {" 1 2  ", 12, 4},
      {"\t\r\n7", 7, 4},
      {" - 5 e 1 ", -50, 8},
      {"12ab", 12, 2},
      {"12abc", 12, 2},
      {"1,2", 1, 1},
      {"abc", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {".5", 0.5, 2},
      {"5.", 5, 2},
      {"1.2.3", 1.2, 3},
      {"0.1", 0.1, 3},
      {"1d3", 1000, 3},
      {"1D+2", 100, 4},
      {"25e-2", 0.25, 5},
      {"123456789012345678901234567890", 1.2345678901234568e29, 30},
      // An exponent letter without digits is exponent 0 and part of the number.
      {"1E", 1, 2},
      {"1E+", 1, 3},
      {"1Ex", 1, 2},
      // Type marks and ampersand forms are not read.
      {"12!", 12, 2},
      {"12#", 12, 2},
      {"&H10", 0, 0},
      // No digit: no number.
      {".", 0, 0},
      {"-", 0, 0},
      {"+.", 0, 0},
      {"E5", 0, 0},
      {"-0", 0, 2},
      // Beyond single precision the double is returned; beyond double an infinity.
      {"1e39", 1e39, 4},
      {"1e400", inf, 5},
      {"-1e400", -inf, 6},
      {"0.001e-999999999999", 0, 19},
      {"0e99999", 0, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberValue(c.text), c.value) << "text '" << c.text << "'";
    EXPECT_EQ(numberExtent(c.text), c.extent) << "text '" << c.text << "'";
    // What lies behind the extent adds nothing to the value.
    EXPECT_EQ(numberValue(c.text.substr(0, numberExtent(c.text))), numberValue(c.text))
        << "text '" << c.text << "'";
  }
}

TEST(NumberValueTest, ReadsBackTheFreeFormOfANumber) {
  const float values[] = {0.1f, -0.25f, 1234567.0f, 1.5e-7f, 3.4e38f, 1e-8f, 9999999.0f};
  for (const float v : values) {
    const std::string text = formatNumber(v);
    // The free form has 7 digits, enough to come back to the same float.
    EXPECT_EQ(static_cast<float>(numberValue(text)), v) << text;
    EXPECT_EQ(numberExtent(text), text.size()) << text;
  }
  EXPECT_EQ(numberValue(formatNumber(1.0 / 3.0)), 0.3333333333333333);
  EXPECT_EQ(numberValue(formatNumber(12345678901234567.0)), 1.234567890123457e16);
}

}  // namespace
}  // namespace garland
