// Directories as messages name them.
#include "core/directory_name.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace garland {
namespace {

// Pins directoryName to an absolute path with dots resolved and no trailing separator, except that
// the root stays "/".
TEST(DirectoryName, AbsoluteWithoutDotsOrATrailingSeparator) {
  EXPECT_EQ(directoryName("/home/x/show/"), "/home/x/show");
  EXPECT_EQ(directoryName("/home/x/./show/../show"), "/home/x/show");
  EXPECT_EQ(directoryName("/"), "/");
  // Relative names resolve against the working directory, and an empty one means that directory.
  EXPECT_EQ(directoryName(""), std::filesystem::current_path().string());
  EXPECT_EQ(directoryName("."), std::filesystem::current_path().string());
  EXPECT_EQ(directoryName("sub"), (std::filesystem::current_path() / "sub").string());
}

}  // namespace
}  // namespace garland
