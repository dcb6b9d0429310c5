// A save keeps what the file is: its owner, group, mode and hard links.
// Where a new file in its place could not keep them (a directory the saver
// may not write, a sticky directory, a group-shared file of another owner,
// a file with further links) the file is rewritten in place; elsewhere it is
// replaced whole by a rename. The saves of another user's files run as an
// unprivileged user and need root to set the files up.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "support/fakes.h"
#include "support/fatal_message.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::fatalMessage;
using testing::ScratchDirectory;

constexpr char kOld[] = "1030\r\n";
constexpr char kNew[] = "1045";

struct FileState {
  uid_t owner;
  gid_t group;
  mode_t mode;
  ino_t inode;
  nlink_t links;
};

FileState stateOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return {info.st_uid, info.st_gid, info.st_mode & 07777, info.st_ino, info.st_nlink};
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void setOwner(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Who owns the data directory and the file, and as whom the save runs.
enum class Owner { kRoot, kNobody };

struct SharedCase {
  const char* name;
  Owner directoryOwner;
  const char* directoryGroup;  // nullptr: the owner's own group
  mode_t directoryMode;
  Owner fileOwner;
  const char* fileGroup;  // nullptr: the owner's own group
  mode_t fileMode;
  const char* saverGroup;  // the saver's group; nullptr: nobody's own
  bool inPlace;            // the same inode afterwards
  friend void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }
};

class SharedDirectorySave : public ::testing::TestWithParam<SharedCase> {
 protected:
  void SetUp() override {
    if (!testing::isRoot()) GTEST_SKIP() << "handing files to another user needs root";
  }

  gid_t groupOf(const char* name, Owner owner) {
    if (name == nullptr) return owner == Owner::kRoot ? 0 : testing::nobody().gid;
    const std::optional<gid_t> gid = testing::groupId(name);
    if (!gid) ADD_FAILURE() << "no group " << name;
    return gid.value_or(0);
  }
  static uid_t uidOf(Owner owner) { return owner == Owner::kRoot ? 0 : testing::nobody().uid; }
};

TEST_P(SharedDirectorySave, SavesAndKeepsOwnerGroupAndMode) {
  const SharedCase& c = GetParam();
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const fs::path dir = scratch.path() / "show";
  fs::create_directory(dir);
  const fs::path file = dir / "speed.qz4";
  scratch.write("show/speed.qz4", kOld);
  setOwner(file, uidOf(c.fileOwner), groupOf(c.fileGroup, c.fileOwner), c.fileMode);
  setOwner(dir, uidOf(c.directoryOwner), groupOf(c.directoryGroup, c.directoryOwner),
           c.directoryMode);
  const FileState before = stateOf(file);
  ino_t inode = before.inode;
  const std::optional<gid_t> saver =
      c.saverGroup != nullptr ? testing::groupId(c.saverGroup) : std::optional<gid_t>();

  // Two saves in a row: the second finds the file as the first left it.
  for (const char* text : {kNew, "1050"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(testing::asUnprivileged(
                  [&] { return fatalMessage([&] { DataFile::writeLine(file, text); }); }, saver),
              "<no error>");
    EXPECT_EQ(scratch.read("show/speed.qz4"), std::string(text) + "\r\n");
    const FileState after = stateOf(file);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    // (Compared with the file just before this save: a freed inode may come back.)
    EXPECT_EQ(after.inode == inode, c.inPlace);
    inode = after.inode;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"speed.qz4"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataFile, SharedDirectorySave,
    ::testing::Values(
        // The port's group shares the directory and the file with the operators.
        SharedCase{"GroupSharedDirectory", Owner::kRoot, "lp", 02775, Owner::kRoot, "lp", 0664,
                   "lp", true},
        // Writable files in a directory the saver may not write.
        SharedCase{"ReadOnlyDirectory", Owner::kRoot, nullptr, 0755, Owner::kRoot, nullptr, 0666,
                   nullptr, true},
        // Anyone may add names here, but only the owner replaces a file.
        SharedCase{"StickyDirectoryAnothersFile", Owner::kRoot, nullptr, 01777, Owner::kRoot,
                   nullptr, 0666, nullptr, true},
        // The saver's own file in a sticky directory is replaced whole.
        SharedCase{"StickyDirectoryOwnFile", Owner::kRoot, nullptr, 01777, Owner::kNobody, nullptr,
                   0640, nullptr, false}),
    [](const auto& each) { return std::string(each.param.name); });

// Root may give the new file the old one's owner and group: the file is
// replaced whole and still belongs to its operator.
TEST(SaveKeepsTheFile, RootReplacesAnothersFileAndKeepsItsOwner) {
  if (!testing::isRoot()) GTEST_SKIP() << "handing files to another user needs root";
  ScratchDirectory dir;
  const fs::path file = dir.path() / "data_1.qz4";
  dir.write("data_1.qz4", kOld);
  const std::optional<gid_t> lp = testing::groupId("lp");
  ASSERT_TRUE(lp);
  setOwner(file, testing::nobody().uid, *lp, 0640);
  const FileState before = stateOf(file);

  DataFile::writeLine(file, kNew);

  const FileState after = stateOf(file);
  EXPECT_EQ(dir.read("data_1.qz4"), std::string(kNew) + "\r\n");
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, 0640u);
}

TEST(SaveKeepsTheFile, AHardLinkedFileStaysOneFileUnderBothNames) {
  ScratchDirectory dir;
  const fs::path file = dir.path() / "data_1.qz4";
  dir.write("data_1.qz4", std::string(300, '1') + "\r\n");
  fs::create_hard_link(file, dir.path() / "show-copy.qz4");
  const FileState before = stateOf(file);

  DataFile::writeLine(file, kNew);

  EXPECT_EQ(dir.read("data_1.qz4"), std::string(kNew) + "\r\n");
  EXPECT_EQ(dir.read("show-copy.qz4"), std::string(kNew) + "\r\n");
  const FileState after = stateOf(file);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.links, 2u);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"data_1.qz4", "show-copy.qz4"}));
}

// In place, a shorter text leaves nothing of the longer old one behind it.
TEST(SaveKeepsTheFile, InPlaceAShorterTextCutsTheFileToItsLength) {
  ScratchDirectory dir;
  const fs::path file = dir.path() / "data_1.qz4";
  dir.write("data_1.qz4", std::string(5000, '1') + "\r\nsecond\r\n");
  fs::create_hard_link(file, dir.path() / "link.qz4");
  DataFile::writeLine(file, "2");
  EXPECT_EQ(dir.read("data_1.qz4"), "2\r\n");
  DataFile::writeLine(file, std::string(7000, '0'));
  EXPECT_EQ(dir.read("link.qz4"), std::string(7000, '0') + "\r\n");
}

}  // namespace
}  // namespace garland
