#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace garland::testing {

namespace {

std::string screenText(const ScreenGrid& grid) {
  return "text\n" + grid.textDump() + "attributes\n" + grid.attrDump();
}

}  // namespace

void expectGoldenScreen(const ScreenGrid& grid, std::string_view name) {
  const std::filesystem::path file =
      std::filesystem::path(GARLAND_TEST_SOURCE_DIR) / "golden" / (std::string(name) + ".txt");
  const std::string actual = screenText(grid);
  if (std::getenv("GARLAND_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << file << " (run with GARLAND_UPDATE_GOLDEN=1)";
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "the screen differs from " << file;
}

}  // namespace garland::testing
