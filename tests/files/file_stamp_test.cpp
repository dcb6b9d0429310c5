// Whether a file's stamp is settled: old enough that any later change gives
// it new times.
#include "files/file_stamp.h"

#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/fakes.h"

namespace garland {
namespace {

struct SettleCase {
  const char* name;
  timespec modified;
  timespec changed;
  bool settled;  // at 1000 s, with a tick of 3 s
  friend void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }
};

class FileStampSettled : public ::testing::TestWithParam<SettleCase> {};

TEST_P(FileStampSettled, AtTheGivenTime) {
  const SettleCase& c = GetParam();
  FileStamp stamp;
  stamp.modified = c.modified;
  stamp.changed = c.changed;
  EXPECT_EQ(settledAt(stamp, {1000, 0}, std::chrono::seconds(3)), c.settled);
}

const SettleCase kSettleCases[] = {
    {"BothLongAgo", {10, 0}, {10, 0}, true},
    {"BothJustOutsideTheTick", {996, 999999999}, {996, 999999999}, true},
    {"ChangedAtTheTicksEdge", {10, 0}, {997, 0}, false},
    {"ModifiedWithinTheTick", {998, 500000000}, {10, 0}, false},
    {"ChangedWithinTheTick", {10, 0}, {999, 0}, false},
    {"TimesAfterNow", {1001, 0}, {1001, 0}, false},
};
INSTANTIATE_TEST_SUITE_P(Files, FileStampSettled, ::testing::ValuesIn(kSettleCases),
                         testing::ByCaseName());

// Every part of the stamp tells two stamps apart on its own: a change made
// within the same tick of the times still changes the size, a file put in
// the place of another with the same size and times has another inode.
TEST(FileStamp, EachPartTellsStampsApart) {
  const FileStamp stamp{1, 2, 3, {4, 5}, {6, 7}};
  EXPECT_EQ(stamp, (FileStamp{1, 2, 3, {4, 5}, {6, 7}}));
  const FileStamp others[] = {
      {9, 2, 3, {4, 5}, {6, 7}}, {1, 9, 3, {4, 5}, {6, 7}}, {1, 2, 9, {4, 5}, {6, 7}},
      {1, 2, 3, {9, 5}, {6, 7}}, {1, 2, 3, {4, 9}, {6, 7}}, {1, 2, 3, {4, 5}, {9, 7}},
      {1, 2, 3, {4, 5}, {6, 9}},
  };
  for (const FileStamp& other : others) {
    EXPECT_NE(other, stamp) << other.device << " " << other.inode << " " << other.size << " "
                            << other.modified.tv_sec << "." << other.modified.tv_nsec << " "
                            << other.changed.tv_sec << "." << other.changed.tv_nsec;
  }
}

TEST(FileStamp, TellsFilesAndTheirChangesApart) {
  testing::ScratchDirectory dir;
  dir.write("a", "1111");
  dir.write("b", "1111");
  const auto a = FileStamp::of(dir.path() / "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(FileStamp::of(dir.path() / "a"), a);
  EXPECT_NE(FileStamp::of(dir.path() / "b"), a);  // another inode
  dir.write("a", "11111");
  EXPECT_NE(FileStamp::of(dir.path() / "a"), a);
  EXPECT_EQ(FileStamp::of(dir.path() / "missing"), std::nullopt);
}

TEST(FileStamp, TheFileClockIsTheOneFileTimesComeFrom) {
  testing::ScratchDirectory dir;
  const timespec before = fileClockNow();
  dir.write("a", "1111");
  const auto a = FileStamp::of(dir.path() / "a");
  ASSERT_TRUE(a.has_value());
  // File times lag the clock by at most a scheduler tick.
  EXPECT_GE(a->changed.tv_sec, before.tv_sec - 1);
  EXPECT_LE(a->changed.tv_sec, fileClockNow().tv_sec);
  EXPECT_FALSE(settledAt(*a, fileClockNow()));
}

}  // namespace
}  // namespace garland
