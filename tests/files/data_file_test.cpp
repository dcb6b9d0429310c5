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
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "support/fakes.h"
#include "support/fatal_message.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ScratchDirectory;

using testing::fatalMessage;

// Whole-file reads, line saves and the translation of error numbers are exercised on real files,
// with a fresh scratch directory for each test that needs one. Failing calls are wrapped so that
// the fatal error becomes a string to compare. After many saves the directory is listed too, since
// a stray temporary file would appear there; the names are sorted because directory iteration has
// no fixed order. Tests that depend on permissions, resource limits or peak memory run the
// operation as another user, under a scoped limit or in a child process.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadAll, ReturnsEveryByte) {
  ScratchDirectory dir;
  // The s suffix keeps the length of the literal, 11 bytes. Without it the string would end before
  // the embedded NUL, after 5 bytes, and the test would no longer cover NUL.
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

// A file of `size` bytes that takes no room on the disk.
void makeSparseFile(const fs::path& file, std::size_t size) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_GE(fd, 0);
  // Growing an empty file with ftruncate leaves a hole that reads as zeros, so even the largest
  // size costs hardly any disk space.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// The file a fatal error names, "<no error>" when there was none.
template <typename F>
std::string fatalFile(F&& f) {
  // Only FatalError is turned into a string; another exception passes through and fails the test.
  try {
    f();
  } catch (const FatalError& e) {
    return e.file().string();
  }
  return "<no error>";
}

TEST(ReadAll, ReadsAFileOfTheLargestSizeWhole) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  // The bound itself is still allowed; the next test takes one byte more and must be refused.
  makeSparseFile(file, DataFile::kLargestFile);
  EXPECT_EQ(DataFile::readAll(file).size(), DataFile::kLargestFile);
}

TEST(ReadAll, RefusesALargerFileAsOutOfMemory) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  makeSparseFile(file, DataFile::kLargestFile + 1);
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(file); }), message::kOutOfMemory);
  // The file is read a second time because each helper consumes the exception and hands back just
  // one part of it.
  EXPECT_EQ(fatalFile([&] { DataFile::readAll(file); }), file.string());
}

// A kilobyte count from /proc/self/status ("VmRSS", "VmHWM", "VmSize").
std::size_t statusKilobytes(std::string_view key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::size_t value = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const std::string_view text(line);
    // The colon must follow the key directly, so a key that is merely the beginning of a longer
    // name does not match. strtoull then skips the blanks and stops before the unit. The result
    // stays 0 if the file cannot be opened or the key is absent.
    if (text.starts_with(key) && text.size() > key.size() && text[key.size()] == ':') {
      value = std::strtoull(line + key.size() + 1, nullptr, 10);
    }
  }
  std::fclose(f);
  return value;
}

// An endless file is read only until it is past the bound: the memory the
// read took at its peak stays within twice the largest file. (In a child,
// whose peak starts afresh, with its address space limited so that a read
// that does not stop cannot take the machine's memory.)
TEST(ReadAll, StopsAnEndlessFileAtTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed blocks in quarantine and maps shadow memory:
  // neither the address-space limit nor the peak says anything here.
  GTEST_SKIP() << "memory figures mean nothing under AddressSanitizer";
#endif
  const auto readZeros = [] {
    rlimit limit{};
    // The limit is what the process has mapped already plus four times the largest file. That
    // leaves room for the permitted peak of twice the bound, so a correct read does not run into
    // the limit itself. VmSize is in kilobytes, hence the factor 1024.
    const rlim_t room = static_cast<rlim_t>(statusKilobytes("VmSize")) * 1024 +
                        4 * static_cast<rlim_t>(DataFile::kLargestFile);
    // The hard limit goes down too, and an unprivileged process cannot raise it again; this is one
    // more reason to run in a child.
    limit.rlim_cur = limit.rlim_max = room;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("<no limit>");
    const std::size_t before = statusKilobytes("VmRSS");
    const std::string message = fatalMessage([] { DataFile::readAll("/dev/zero"); });
    // The peak is taken before the second read below, so it covers a single read. VmHWM is the
    // highest resident size so far, which still shows memory that has been freed since.
    const std::size_t peak = statusKilobytes("VmHWM");
    return message + "; " + fatalFile([] { DataFile::readAll("/dev/zero"); }) + "; " +
           (peak - before <= 2 * DataFile::kLargestFile / 1024 ? "within" : "beyond") +
           " twice the bound (" + std::to_string(peak - before) + " kB)";
  };
  const std::string report = testing::inChild(readZeros);
  // The measured figure in brackets varies from run to run and is cut off before comparing, but
  // the full report is printed on failure. A report without brackets, such as "<no limit>", is
  // compared whole and fails.
  EXPECT_EQ(report.substr(0, report.find(" (")), "Out of memory; /dev/zero; within twice the bound")
      << report;
}

TEST(ReadAll, FailsWithTheMessageOfTheCause) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "dir.qz4");
  dir.write("plain", "x");
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "missing.qz4"); }),
            message::kFileNotFound);
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "dir.qz4"); }),
            message::kPathFileAccess);
  // Here a plain file stands where a directory is needed. That is ENOTDIR, which counts as an
  // access error and not as a missing file.
  EXPECT_EQ(fatalMessage([&] { DataFile::readAll(dir.path() / "plain" / "f.qz4"); }),
            message::kPathFileAccess);
}

TEST(WriteLine, WritesTheTextAndCrLfOnly) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  DataFile::writeLine(file, "2150");
  EXPECT_EQ(dir.read("f.qz4"), "2150\r\n");
  // An empty text still produces a line: the file holds CR LF and is not empty.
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
  // The first save replaces an existing file and this one creates a new one, so both ways are
  // checked for leftovers.
  DataFile::writeLine(dir.path() / "g.qz4", "created");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"f.qz4", "g.qz4"}));
}

TEST(WriteLine, KeepsThePermissionBitsOfTheOldFile) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  dir.write("f.qz4", "old\r\n");
  // Mode 0640 is neither the 0600 that mkstemp gives a new file nor the 0644 usual under umask
  // 022, so the bits can hardly match by accident.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  DataFile::writeLine(file, "new");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteLine, WritesThroughASymbolicLink) {
  ScratchDirectory dir;
  dir.write("real.qz4", "old\r\n");
  // The target is relative and resolves against the directory of the link. A rename onto the
  // link's own name would replace the link and leave real.qz4 old, which the two checks below
  // would show.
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
  // An open descriptor stays bound to the file it opened, even after the name points to another
  // one. Truncating in place would show through it.
  const int before = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(before, 0);

  DataFile::writeLine(file, "2");

  // Ten bytes of extra room let a file that had grown show up as a difference.
  std::string seen(old.size() + 10, '\0');
  const ssize_t n = ::pread(before, seen.data(), seen.size(), 0);
  ::close(before);
  // A failed pread becomes an empty string, so the comparison below fails instead of using a
  // negative length.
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
  // The save does not create missing parent directories.
  EXPECT_FALSE(dir.exists("no"));
}

// Permission bits bind only an unprivileged process: these saves run as
// one (under root, the user "nobody"), in directories it may enter.
class UnprivilegedSave : public ::testing::Test {
 protected:
  // chmod is not subject to the umask, so 0777 really lets the other user create files here. The
  // member dir is already constructed when this body runs.
  UnprivilegedSave() { setMode(dir.path(), 0777); }

  static void setMode(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  // What a save of `text` as the unprivileged user ends with.
  static std::string saveAsUnprivileged(const fs::path& file, std::string_view text) {
    return testing::asUnprivileged(
        [&] { return fatalMessage([&] { DataFile::writeLine(file, text); }); });
  }

  ScratchDirectory dir;
};

TEST_F(UnprivilegedSave, TheSavingProcessIsUnprivileged) {
  // Were the effective user root, permission bits would not bind and the refusals expected below
  // would not occur.
  EXPECT_NE(testing::asUnprivileged([] { return std::to_string(::geteuid()); }), "0");
}

TEST_F(UnprivilegedSave, FailsOnAReadOnlyFileAndKeepsIt) {
  const auto file = dir.path() / "f.qz4";
  dir.write("f.qz4", "old\r\n");
  // The directory stays writable, and a rename needs rights on the directory, not on the file it
  // replaces. The refusal therefore has to come from the mode of the file itself.
  setMode(file, 0444);
  EXPECT_EQ(saveAsUnprivileged(file, "new"), message::kPathFileAccess);
  EXPECT_EQ(dir.read("f.qz4"), "old\r\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"f.qz4"}));
}

TEST_F(UnprivilegedSave, FailsOnAReadOnlyFileInAReadOnlyDirectoryAndKeepsIt) {
  const auto sub = dir.path() / "ro";
  fs::create_directory(sub);
  dir.write("ro/f.qz4", "old\r\n");
  setMode(sub / "f.qz4", 0444);
  // The directory is closed last: once it is 0555, a test run without root could no longer create
  // the file in it.
  setMode(sub, 0555);
  EXPECT_EQ(saveAsUnprivileged(sub / "f.qz4", "new"), message::kPathFileAccess);
  EXPECT_EQ(dir.read("ro/f.qz4"), "old\r\n");
}

TEST_F(UnprivilegedSave, CannotCreateAFileInAReadOnlyDirectory) {
  const auto sub = dir.path() / "ro";
  fs::create_directory(sub);
  setMode(sub, 0555);
  EXPECT_EQ(saveAsUnprivileged(sub / "f.qz4", "new"), message::kPathFileAccess);
  EXPECT_EQ(namesIn(sub), std::vector<std::string>{});
}

// Lets the process write files of at most `limit` bytes while it lives, so
// that a write fails half way (EFBIG) as it would on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit returns EFBIG instead, so this must come before the limit is lowered.
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit changes. The hard limit stays, which lets the destructor raise the soft
    // one again without privileges.
    lowered.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  // A copy would restore the limit and the signal handler a second time, possibly while another
  // limit is in force.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
  bool ok_ = false;
};

struct SizeLimitCase {
  const char* what;
  bool hardLinked;  // a second name keeps the file's inode: rewritten in place
  std::size_t oldSize;
  std::size_t newSize;  // the text, without CR LF
  rlim_t limit;
};

// A save that the file-size limit refuses is reported as a full disk and
// leaves the old file byte for byte, on both roads; also where the new
// show is shorter than the old one but still longer than the limit (an
// in-place rewrite would stop at the limit, half new and half old).
TEST(WriteLine, APastTheFileSizeLimitLeavesTheOldFileByteForByteAsOnAFullDisk) {
  const SizeLimitCase cases[] = {
      {"a new file, growing", false, 18, 1000, 64},
      {"a new file, shrinking", false, 3000, 2000, 1024},
      {"in place, growing", true, 18, 1000, 64},
      {"in place, shrinking", true, 3000, 2000, 1024},
  };
  for (const SizeLimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    const auto file = dir.path() / "f.qz4";
    std::string old(c.oldSize - 2, '0');
    old.replace(0, 4, "2090");
    old += "\r\n";
    dir.write("f.qz4", old);
    std::vector<std::string> names{"f.qz4"};
    if (c.hardLinked) {
      ASSERT_EQ(::link(file.c_str(), (dir.path() / "g.qz4").c_str()), 0);
      names.emplace_back("g.qz4");
    }
    std::string message;
    {
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.ok());
      message = fatalMessage([&] { DataFile::writeLine(file, std::string(c.newSize, '1')); });
    }
    EXPECT_EQ(message, message::kDiskFull);
    EXPECT_EQ(dir.read("f.qz4"), old);
    EXPECT_EQ(namesIn(dir.path()), names) << "no temporary file, no journal left";
  }
}

TEST(WriteLine, ASaveWithinTheFileSizeLimitIsWritten) {
  ScratchDirectory dir;
  const auto file = dir.path() / "f.qz4";
  dir.write("f.qz4", std::string(3000, '0'));
  ASSERT_EQ(::link(file.c_str(), (dir.path() / "g.qz4").c_str()), 0);
  {
    // The limit bounds the new content, not the old file.
    FileSizeLimit limit(1002);
    ASSERT_TRUE(limit.ok());
    DataFile::writeLine(file, std::string(1000, '1'));
  }
  EXPECT_EQ(dir.read("g.qz4"), std::string(1000, '1') + "\r\n");
}

// An error number and the full message it must produce.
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
      {EFBIG, message::kDiskFull},       {EIO, "Device I/O error"},
      {EMFILE, "Too many open files"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fatalMessage([&] { DataFile::raiseFileError(c.errnum); }), c.message)
        << "errno " << c.errnum;
  }
}

}  // namespace
}  // namespace garland
