// The places of a run: a data directory that cannot hold the files is named
// with its reason; the state directory follows the base directory rules.
#include "files/data_directory.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace garland {
namespace {

TEST(DataDirectory, AMissingDirectoryOrAFileInItsPlaceIsNamedWithItsReason) {
  testing::ScratchDirectory dir;
  dir.write("plain", "x");
  EXPECT_EQ(unusableDirectory(dir.path()), std::nullopt);
  EXPECT_EQ(unusableDirectory(dir.path() / "missing"), "cannot use the directory '" +
                                                           (dir.path() / "missing").string() +
                                                           "': No such file or directory");
  EXPECT_EQ(unusableDirectory(dir.path() / "plain"),
            "cannot use the directory '" + (dir.path() / "plain").string() + "': Not a directory");
}

TEST(DataDirectory, TheStateDirectoryComesFromXdgStateHomeElseHome) {
  const struct {
    const char* xdgStateHome;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/var/state", "/home/op", "/var/state/garland"},
      {nullptr, "/home/op", "/home/op/.local/state/garland"},
      {"", "/home/op", "/home/op/.local/state/garland"},
      {"relative/state", "/home/op", "/home/op/.local/state/garland"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"/var/state", nullptr, "/var/state/garland"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stateDirectory(c.xdgStateHome, c.home), std::filesystem::path(c.expected))
        << (c.xdgStateHome != nullptr ? c.xdgStateHome : "(unset)") << ", "
        << (c.home != nullptr ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace garland
