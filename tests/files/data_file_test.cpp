// Reading and saving whole data files, and the messages of failed file
// operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "support/fakes.h"
#include "support/fatal_message.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ScratchDirectory;

using testing::fatalMessage;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadAll, ReturnsEveryByte) {
  ScratchDirectory dir;
  const std::string bytes = "12\r\n\x1a\0tail\n"s;
  dir.write("f.qz4", bytes);
  EXPECT_EQ(DataFile::readAll(dir.path() / "f.qz4"), bytes);
}

TEST(ReadAll, ReadsAFileLargerThanOneBuffer) {
  ScratchDirectory dir;
  const std::string bytes(100'000, '7');
  dir.write("f.qz4", bytes);
  EXPECT_EQ(DataFile::readAll(dir.path() / "f.qz4"), bytes);
}

TEST(ReadAll, FailsWithTheMessageOfTheCause) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "dir.qz4");
  dir.write("plain", "x");
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "missing.qz4"); }),
            message::kFileNotFound);
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "dir.qz4"); }),
            message::kPathFileAccess);
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "plain" / "f.qz4"); }),
            message::kPathFileAccess);
}

TEST(WriteLine, WritesTheTextAndCrLfOnly) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  DataFile::writeLine(file, "2150");
  EXPECT_EQ(dir.read("f.qz4"), "2150\r\n");
  DataFile::writeLine(file, "");
  EXPECT_EQ(dir.read("f.qz4"), "\r\n");
}

TEST(WriteLine, ReplacesALongerFileWholly) {
  ScratchDirectory dir;
  dir.write("f.qz4", std::string(500, '1') + "\r\nsecond line\r\n");
  DataFile::writeLine(dir.path() / "f.qz4", "ab");
  EXPECT_EQ(dir.read("f.qz4"), "ab\r\n");
}

TEST(WriteLine, NeverFoldsALongLine) {
  ScratchDirectory dir;
  const std::string text(5000, '0');
  DataFile::writeLine(dir.path() / "f.qz4", text);
  EXPECT_EQ(dir.read("f.qz4"), text + "\r\n");
}

TEST(WriteLine, LeavesNoTemporaryFileBehind) {
  ScratchDirectory dir;
  dir.write("f.qz4", "old\r\n");
  DataFile::writeLine(dir.path() / "f.qz4", "new");
  DataFile::writeLine(dir.path() / "g.qz4", "created");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"f.qz4", "g.qz4"}));
}

TEST(WriteLine, KeepsThePermissionBitsOfTheOldFile) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  dir.write("f.qz4", "old\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  DataFile::writeLine(file, "new");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteLine, WritesThroughASymbolicLink) {
  ScratchDirectory dir;
  dir.write("real.qz4", "old\r\n");
  fs::create_symlink("real.qz4", dir.path() / "link.qz4");
  DataFile::writeLine(dir.path() / "link.qz4", "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.qz4"));
  EXPECT_EQ(dir.read("real.qz4"), "new\r\n");
}

// The old file is replaced by a new one, never emptied and rewritten: a
// reader that opened it before the save still reads the old content whole.
TEST(WriteLine, NeverEmptiesTheOldFile) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  const std::string old = std::string(300, '1') + "\r\n";
  dir.write("f.qz4", old);
  const int before = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(before, 0);

  DataFile::writeLine(file, "2");

  std::string seen(old.size() + 10, '\0');
  const ssize_t n = ::pread(before, seen.data(), seen.size(), 0);
  ::close(before);
  seen.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  EXPECT_EQ(seen, old);
  EXPECT_EQ(dir.read("f.qz4"), "2\r\n");
}

TEST(WriteLine, FailsOnADirectoryInThePlaceOfTheFile) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "f.qz4");
  dir.write("f.qz4/inside", "kept");
  EXPECT_EQ(fatalMessage([&] { DataFile::writeLine(dir.path() / "f.qz4", "x"); }),
            message::kPathFileAccess);
  EXPECT_EQ(dir.read("f.qz4/inside"), "kept");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"f.qz4"}));
}

TEST(WriteLine, FailsInAMissingDirectory) {
  ScratchDirectory dir;
  EXPECT_EQ(fatalMessage([&] { DataFile::writeLine(dir.path() / "no" / "f.qz4", "x"); }),
            message::kFileNotFound);
  EXPECT_FALSE(dir.exists("no"));
}

TEST(WriteLine, FailsOnAReadOnlyFileAndKeepsIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  dir.write("f.qz4", "old\r\n");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(fatalMessage([&] { DataFile::writeLine(file, "new"); }), message::kPathFileAccess);
  EXPECT_EQ(dir.read("f.qz4"), "old\r\n");
}

TEST(WriteLine, FailsInAReadOnlyDirectoryAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  ScratchDirectory dir;
  const auto sub = dir.path() / "ro";
  fs::create_directory(sub);
  {
    std::FILE* f = std::fopen((sub / "f.qz4").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old\r\n", f);
    std::fclose(f);
  }
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(fatalMessage([&] { DataFile::writeLine(sub / "f.qz4", "new"); }),
            message::kPathFileAccess);
  EXPECT_EQ(dir.read("ro/f.qz4"), "old\r\n");
}

// Lets the process write files of at most `limit` bytes while it lives, so
// that a write fails half way (EFBIG) as it would on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
  bool ok_ = false;
};

TEST(WriteLine, AFailedWriteLeavesTheOldFileByteForByte) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  const std::string old = "2090100001000010\r\n";
  dir.write("f.qz4", old);
  std::string message;
  {
    FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    message = fatalMessage([&] { DataFile::writeLine(file, std::string(1000, '1')); });
  }
  EXPECT_EQ(message, "File too large");
  EXPECT_EQ(dir.read("f.qz4"), old);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"f.qz4"}));
}

struct ErrnoCase {
  int errnum;
  std::string_view message;
};

TEST(RaiseFileError, MapsTheCauseToItsMessage) {
  const ErrnoCase cases[] = {
      {ENOENT, message::kFileNotFound},  {EACCES, message::kPathFileAccess},
      {EPERM, message::kPathFileAccess}, {EISDIR, message::kPathFileAccess},
      {EROFS, message::kPathFileAccess}, {ENOTDIR, message::kPathFileAccess},
      {ENOSPC, message::kDiskFull},      {EDQUOT, message::kDiskFull},
      {EIO, "Device I/O error"},         {EMFILE, "Too many open files"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fatalMessage([&] { DataFile::raiseFileError(c.errnum); }), c.message)
        << "errno " << c.errnum;
  }
}

}  // namespace
}  // namespace garland
