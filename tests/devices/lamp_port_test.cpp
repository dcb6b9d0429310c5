#include "devices/lamp_port.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"
#include "support/port_at.h"

namespace garland {
namespace {

using Writes = std::vector<std::pair<int, std::uint8_t>>;

struct LampCase {
  int address;  // of the chosen port; 0 for none
  double value;
  Writes expected;
  friend void PrintTo(const LampCase& c, std::ostream* os) {
    *os << c.value << " to " << c.address;
  }
};

// A number as a part of a test name: 887.5 as 887p5, -1 as minus1.
std::string namePart(double number) {
  std::ostringstream text;
  text << number;
  std::string out;
  for (const char ch : text.str()) {
    if (ch == '.')
      out += 'p';
    else if (ch == '-')
      out += "minus";
    else
      out += ch;
  }
  return out;
}

class LampPortWrite : public ::testing::TestWithParam<LampCase> {};

TEST_P(LampPortWrite, WritesOneRoundedByteToTheChosenPortOnly) {
  const LampCase& c = GetParam();
  testing::FakePort device;
  LampPort port(device);
  port.write(testing::portAt(c.address), c.value);
  EXPECT_EQ(device.writes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LampPortWrite,
                         ::testing::Values(
                             // 13 raises D0, D2 and D3; 0 lowers every line.
                             LampCase{888, 13, {{888, 13}}}, LampCase{888, 0, {{888, 0}}},
                             LampCase{632, 15, {{632, 15}}}, LampCase{956, 1, {{956, 1}}},
                             // The value rounds to nearest, ties to even, and keeps its low 8 bits.
                             LampCase{888, 2.5, {{888, 2}}}, LampCase{888, 3.5, {{888, 4}}},
                             LampCase{888, 12.6, {{888, 13}}}, LampCase{888, 255.5, {{888, 0}}},
                             LampCase{888, 269, {{888, 13}}}, LampCase{888, -1, {{888, 255}}},
                             // No port chosen: nothing at all.
                             LampCase{0, 13, {}}, LampCase{0, 0, {}}),
                         [](const ::testing::TestParamInfo<LampCase>& param) {
                           return namePart(param.param.value) + "_to_" +
                                  namePart(param.param.address);
                         });

}  // namespace
}  // namespace garland
