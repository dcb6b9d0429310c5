// One garland per show: the lock on the files the program writes (the show
// and the speed), whatever names lead to them; the second taker told that
// the show is busy and by whom; the lock kept across saves that replace the
// file, and each save's file checked against the one held.
#include "files/show_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "support/case_names.h"
#include "support/fakes.h"
#include "support/fatal_message.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

std::string busyIn(const fs::path& directory) {
  return "another garland is already running in " + directory.string() + " (process " +
         std::to_string(::getpid()) + ")";
}

// The three data files of a show in `name`, made a directory of `dir`.
void makeShow(const ScratchDirectory& dir, const std::string& name) {
  fs::create_directories(dir.path() / name);
  dir.write(name + "/data_1.qz4", "10000100\r\n");
  dir.write(name + "/speed.qz4", "1030\r\n");
  dir.write(name + "/times.qz4", "1,2,\"x\"\r\n");
}

void relink(const fs::path& name, const fs::path& target) {
  fs::remove(name);
  fs::create_symlink(target, name);
}

ino_t inodeOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info.st_ino;
}

TEST(ShowLock, TheSecondTakerFindsTheShowBusyAndNamesTheHolder) {
  ScratchDirectory dir;
  makeShow(dir, "show");
  const ShowLock first(dir.path() / "show");
  ASSERT_EQ(first.state(), ShowLock::State::kHeld);
  EXPECT_EQ(first.message(), "");

  // Another open of the files is another taker, also in this process.
  const ShowLock second(dir.path() / "show");
  EXPECT_EQ(second.state(), ShowLock::State::kBusy);
  EXPECT_EQ(second.holder(), ::getpid());
  EXPECT_EQ(second.message(), busyIn(dir.path() / "show"));
  // No file was added for the lock.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "show"), fs::directory_iterator()),
            3);
}

TEST(ShowLock, WithoutTheHolderInTheLockTableTheMessageHasNoProcess) {
  ScratchDirectory dir;
  makeShow(dir, "show");
  dir.write("locks", "1: FLOCK  ADVISORY  WRITE 77 00:00:1 0 EOF\n");
  const ShowLock first(dir.path() / "show");
  const ShowLock second(dir.path() / "show", dir.path() / "locks");
  EXPECT_EQ(second.state(), ShowLock::State::kBusy);
  EXPECT_EQ(second.holder(), std::nullopt);
  EXPECT_EQ(second.message(),
            "another garland is already running in " + (dir.path() / "show").string());
}

TEST(ShowLock, TheLockGoesWithItsHolder) {
  ScratchDirectory dir;
  makeShow(dir, "show");
  {
    const ShowLock first(dir.path() / "show");
    ASSERT_EQ(first.state(), ShowLock::State::kHeld);
  }
  const ShowLock next(dir.path() / "show");
  EXPECT_EQ(next.state(), ShowLock::State::kHeld);
}

TEST(ShowLock, TheMessageNamesTheDirectoryAbsolutely) {
  ScratchDirectory dir;
  makeShow(dir, "show");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path() / "show");
  const ShowLock first(".");
  const ShowLock second("./");
  fs::current_path(previous);
  EXPECT_EQ(second.state(), ShowLock::State::kBusy);
  EXPECT_EQ(second.message(), busyIn(dir.path() / "show"));
}

// Two shows, "a" and "b", side by side in one scratch directory, with
// "lib" beside them for the files they may share: which of them refuse
// each other. Only what both would write joins them, by the file itself.
struct PairCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> arrange;  // after both shows are made
  const char* second;                                    // the second garland's directory
  const char* busyIn;  // the directory named, nullptr: the second runs too
  friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
};

class TwoShows : public ::testing::TestWithParam<PairCase> {};

TEST_P(TwoShows, RefuseEachOtherOnlyOverAFileBothWrite) {
  const PairCase& c = GetParam();
  ScratchDirectory dir;
  makeShow(dir, "a");
  makeShow(dir, "b");
  fs::create_directory(dir.path() / "lib");
  c.arrange(dir);

  const ShowLock first(dir.path() / "a");
  ASSERT_EQ(first.state(), ShowLock::State::kHeld) << first.message();
  const ShowLock second(dir.path() / c.second);
  if (c.busyIn == nullptr) {
    EXPECT_EQ(second.state(), ShowLock::State::kHeld) << second.message();
  } else {
    EXPECT_EQ(second.state(), ShowLock::State::kBusy);
    EXPECT_EQ(second.message(), busyIn(fs::canonical(dir.path() / c.busyIn)));
  }
}

const PairCase kPairCases[] = {
    {"TheSameDirectory", [](const ScratchDirectory&) {}, "a", "a"},
    {"TwoShowsOfTheirOwn", [](const ScratchDirectory&) {}, "b", nullptr},
    {"TheShowsAreHardLinksOfOneFile",
     [](const ScratchDirectory& d) {
       fs::remove(d.path() / "b/data_1.qz4");
       fs::create_hard_link(d.path() / "a/data_1.qz4", d.path() / "b/data_1.qz4");
     },
     "b", "b"},
    {"TheSpeedsAreHardLinksOfOneFile",
     [](const ScratchDirectory& d) {
       fs::remove(d.path() / "b/speed.qz4");
       fs::create_hard_link(d.path() / "a/speed.qz4", d.path() / "b/speed.qz4");
     },
     "b", "b"},
    {"TheSecondsShowLinksToTheFirsts",
     [](const ScratchDirectory& d) { relink(d.path() / "b/data_1.qz4", "../a/data_1.qz4"); }, "b",
     "a"},
    {"TheSecondsSpeedLinksToTheFirsts",
     [](const ScratchDirectory& d) { relink(d.path() / "b/speed.qz4", d.path() / "a/speed.qz4"); },
     "b", "a"},
    {"BothShowsLinkToOneFileElsewhere",
     [](const ScratchDirectory& d) {
       d.write("lib/show.qz4", "1111\r\n");
       relink(d.path() / "a/data_1.qz4", "../lib/show.qz4");
       relink(d.path() / "b/data_1.qz4", d.path() / "lib/show.qz4");
     },
     "b", "lib"},
    // The times file is only read.
    {"BothTimesLinkToOneFile",
     [](const ScratchDirectory& d) {
       d.write("lib/times.qz4", "1,2,\"x\"\r\n");
       relink(d.path() / "a/times.qz4", d.path() / "lib/times.qz4");
       relink(d.path() / "b/times.qz4", d.path() / "lib/times.qz4");
     },
     "b", nullptr},
    {"TheSecondsSpeedIsAHardLinkOfTheFirstsTimes",
     [](const ScratchDirectory& d) {
       fs::remove(d.path() / "b/speed.qz4");
       fs::create_hard_link(d.path() / "a/times.qz4", d.path() / "b/speed.qz4");
     },
     "b", nullptr},
    // Different files in one directory are different shows.
    {"TwoShowsOfOneLibraryDirectory",
     [](const ScratchDirectory& d) {
       d.write("lib/one.qz4", "1111\r\n");
       d.write("lib/two.qz4", "2222\r\n");
       relink(d.path() / "a/data_1.qz4", d.path() / "lib/one.qz4");
       relink(d.path() / "b/data_1.qz4", d.path() / "lib/two.qz4");
     },
     "b", nullptr},
    // No save writes a device: it locks nothing (the read refuses it).
    {"BothSpeedsLeadToADevice",
     [](const ScratchDirectory& d) {
       relink(d.path() / "a/speed.qz4", "/dev/zero");
       relink(d.path() / "b/speed.qz4", "/dev/zero");
     },
     "b", nullptr},
    {"BothSpeedsLeadToOneKernelFile",
     [](const ScratchDirectory& d) {
       relink(d.path() / "a/speed.qz4", "/proc/self/comm");
       relink(d.path() / "b/speed.qz4", "/proc/self/comm");
     },
     "b", nullptr},
    {"BothShowsAreMissing",
     [](const ScratchDirectory& d) {
       fs::remove(d.path() / "a/data_1.qz4");
       relink(d.path() / "b/data_1.qz4", "../a/data_1.qz4");
     },
     "b", nullptr},
};

INSTANTIATE_TEST_SUITE_P(ShowLock, TwoShows, ::testing::ValuesIn(kPairCases),
                         testing::ByCaseName());

// A save that replaces the file by a rename gives it a new inode; one that
// rewrites it in place (a file with a second hard link) keeps it. Either
// way the show stays locked.
TEST(ShowLock, TheLockOutlastsEverySave) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "by rename");
    ScratchDirectory dir;
    makeShow(dir, "show");
    if (inPlace) fs::create_hard_link(dir.path() / "show/speed.qz4", dir.path() / "speed-copy");
    ShowLock first(dir.path() / "show");
    ASSERT_EQ(first.state(), ShowLock::State::kHeld);
    for (const char* name : {"data_1.qz4", "speed.qz4"}) {
      const fs::path file = dir.path() / "show" / name;
      const ino_t before = inodeOf(file);
      DataFile::writeLine(file, "1045", {}, &first);
      EXPECT_EQ(dir.read(std::string("show/") + name), "1045\r\n");
      if (std::string(name) == "speed.qz4") {
        EXPECT_EQ(inodeOf(file) == before, inPlace);
      }
      const ShowLock second(dir.path() / "show");
      EXPECT_EQ(second.state(), ShowLock::State::kBusy) << "after the save of " << name;
    }
  }
}

// The show and the speed may be one file: its two names share one lock.
TEST(ShowLock, TwoNamesOfOneFileShareItsLock) {
  ScratchDirectory dir;
  makeShow(dir, "show");
  dir.write("both.qz4", "1030\r\n");
  relink(dir.path() / "show/data_1.qz4", dir.path() / "both.qz4");
  relink(dir.path() / "show/speed.qz4", dir.path() / "both.qz4");
  ShowLock lock(dir.path() / "show");
  ASSERT_EQ(lock.state(), ShowLock::State::kHeld) << lock.message();
  DataFile::writeLine(dir.path() / "show/data_1.qz4", "1111", {}, &lock);
  EXPECT_EQ(testing::fatalMessage(
                [&] { DataFile::writeLine(dir.path() / "show/speed.qz4", "1045", {}, &lock); }),
            "<no error>");
  EXPECT_EQ(dir.read("both.qz4"), "1045\r\n");
  EXPECT_EQ(ShowLock(dir.path() / "show").state(), ShowLock::State::kBusy);
}

// The file a name leads to is checked again at each save: a link re-pointed
// to a show another garland holds is not written; one re-pointed to a file
// nobody holds is written and held from then on, the old file let go.
TEST(ShowLock, EachSaveChecksTheFileItsNameLeadsToNow) {
  ScratchDirectory dir;
  makeShow(dir, "a");
  makeShow(dir, "b");
  dir.write("one.qz4", "1111\r\n");
  dir.write("two.qz4", "2222\r\n");
  dir.write("three.qz4", "3333\r\n");
  relink(dir.path() / "a/data_1.qz4", dir.path() / "one.qz4");
  relink(dir.path() / "b/data_1.qz4", dir.path() / "two.qz4");
  ShowLock first(dir.path() / "a");
  const ShowLock other(dir.path() / "b");
  ASSERT_EQ(first.state(), ShowLock::State::kHeld);
  ASSERT_EQ(other.state(), ShowLock::State::kHeld);

  const fs::path name = dir.path() / "a/data_1.qz4";
  relink(name, dir.path() / "two.qz4");
  fs::path named;
  try {
    DataFile::writeLine(name, "9999", {}, &first);
    ADD_FAILURE() << "the other garland's show was written";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), message::kPathFileAccess);
    named = e.file();
  }
  EXPECT_EQ(named, fs::canonical(dir.path() / "two.qz4"));
  EXPECT_EQ(dir.read("two.qz4"), "2222\r\n");

  relink(name, dir.path() / "three.qz4");
  DataFile::writeLine(name, "9999", {}, &first);
  EXPECT_EQ(dir.read("three.qz4"), "9999\r\n");
  EXPECT_EQ(ShowLock(std::vector<fs::path>{dir.path() / "three.qz4"}).state(),
            ShowLock::State::kBusy);
  EXPECT_EQ(ShowLock(std::vector<fs::path>{dir.path() / "one.qz4"}).state(),
            ShowLock::State::kHeld);
}

}  // namespace
}  // namespace garland
