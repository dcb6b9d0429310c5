// The hidden temporary files of killed saves are told apart from every other
// name and removed at start-up; nothing else in the directory is touched.
#include "files/leftover_saves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/posix_file.h"
#include "support/fakes.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

struct NameCase {
  const char* name;
  const char* file;
  bool temporary;
};

TEST(LeftoverSaves, OnlyTheNamesASaveGivesItsTemporaryFiles) {
  const NameCase cases[] = {
      {".data_1.qz4.ABC123", "data_1.qz4", true},
      {".data_1.qz4.a0Z9x1", "data_1.qz4", true},
      {".speed.qz4.zzzzzz", "speed.qz4", true},
      {".data_1.qz4.ABC12", "data_1.qz4", false},    // one letter short
      {".data_1.qz4.ABC1234", "data_1.qz4", false},  // one too many
      {".data_1.qz4.AB-123", "data_1.qz4", false},   // not a letter or digit
      {".data_1.qz4.ABC12.", "data_1.qz4", false},
      {"data_1.qz4.ABC123", "data_1.qz4", false},  // not hidden
      {".data_1.qz4ABC123", "data_1.qz4", false},
      {".speed.qz4.ABC123", "data_1.qz4", false},  // another file's
      {"data_1.qz4", "data_1.qz4", false},
      {".data_1.qz4.", "data_1.qz4", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(posix::isTemporaryOf(c.name, c.file), c.temporary) << c.name << " of " << c.file;
  }
}

TEST(LeftoverSaves, RemovesTheTemporaryFilesOfTheThreeDataFilesAndNothingElse) {
  ScratchDirectory dir;
  const std::vector<std::string> kept = {
      ".data_1.qz4.ABC12", ".data_2.qz4.ABC123", ".notes.ABC123",
      "data_1.qz4",        "data_1.qz4.ABC123",  "speed.qz4",
      "times.qz4",         ".data_1.qz4.DIR123", ".speed.qz4.LINK12",
  };
  for (const char* name :
       {".data_1.qz4.ABC123", ".data_1.qz4.x9Y8z7", ".speed.qz4.000000", ".times.qz4.QQQQQQ",
        ".data_1.qz4.ABC12", ".data_2.qz4.ABC123", ".notes.ABC123", "data_1.qz4",
        "data_1.qz4.ABC123", "speed.qz4", "times.qz4"}) {
    dir.write(name, "1111\r\n");
  }
  // A directory or a link of such a name is no temporary file of a save.
  fs::create_directory(dir.path() / ".data_1.qz4.DIR123");
  fs::create_symlink("speed.qz4", dir.path() / ".speed.qz4.LINK12");

  removeLeftoverSaves(dir.path());

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(dir.read("speed.qz4"), "1111\r\n");
}

TEST(LeftoverSaves, AMissingDirectoryIsNoError) {
  ScratchDirectory dir;
  EXPECT_NO_THROW(removeLeftoverSaves(dir.path() / "missing"));
}

}  // namespace
}  // namespace garland
