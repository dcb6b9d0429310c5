// A save on a full disk: "Disk full", and the file byte for byte as it was,
// by either road (an in-place rewrite claims its room before it overwrites
// a single old byte). On a small tmpfs that the test mounts, so only where
// the suite runs as root.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "support/fakes.h"

namespace garland {
namespace {

namespace fs = std::filesystem;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    disk_ = scratch_.path() / "disk";
    fs::create_directory(disk_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::generic_category().message(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  // Fills what is left of the disk with a file of its own.
  void fill() const {
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }

  testing::ScratchDirectory scratch_;
  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, ASaveThatDoesNotFitSaysDiskFullAndLeavesTheFileAsItWas) {
  for (const bool linked : {true, false}) {
    const fs::path file = disk_ / "data_1.qz4";
    const std::string show(65534, '1');
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << show << "\r\n"; }
    if (linked) fs::create_hard_link(file, disk_ / "linked.qz4");
    fill();
    std::string message;
    try {
      DataFile::writeLine(file, show + "2222");
    } catch (const FatalError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "Disk full") << (linked ? "in place" : "by rename");
    const std::string after = DataFile::readAll(file);
    EXPECT_TRUE(after == show + "\r\n")
        << (linked ? "in place" : "by rename") << ": " << after.size() << " bytes, ending "
        << after.substr(after.size() - std::min<std::size_t>(after.size(), 8));
    for (const auto& e : fs::directory_iterator(disk_)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "data_1.qz4" || name == "linked.qz4" || name == "filler")
          << name << " left behind";
    }
    fs::remove(disk_ / "filler");
    fs::remove(disk_ / "linked.qz4");
  }
}

}  // namespace
}  // namespace garland
