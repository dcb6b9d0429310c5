// Terminfo strings as the presenter sends them: without their padding delays.
#include "platform/terminal/terminfo_codes.h"

#include <gtest/gtest.h>

#include <utility>

namespace garland {
namespace {

TEST(TerminfoCodesTest, PaddingIsLeftOutOfCapabilities) {
  const std::pair<const char*, const char*> cases[] = {
      {"\033[m\017$<2>", "\033[m\017"},
      {"$<5*/>\033[?25h", "\033[?25h"},
      {"\033[?1049l\033[23;0;0t", "\033[?1049l\033[23;0;0t"},
      {"cost $5 <ok>", "cost $5 <ok>"},
      {"half $<3", "half $<3"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withoutPadding(in), out) << in;
}

}  // namespace
}  // namespace garland
