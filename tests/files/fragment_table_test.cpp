// The fragment file and the fragment table built from it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "files/fragment_table.h"
#include "support/base_show.h"
#include "support/case_names.h"
#include "support/fakes.h"
#include "support/fatal_message.h"

namespace garland {
namespace {

using testing::baseShowFile;
using testing::baseShowFragments;
using testing::ScratchDirectory;

using testing::fatalMessage;

// Checks how the first item of the fragment file becomes the show text and is cut into
// four-character entries, and how an edited show goes back to disk. Loading fills showText and
// groupCount from the file, and splitting then makes the entries; rebuild and reload are expected
// to leave both done. Saving goes the other way and leaves the counts alone until the next read. A
// split gives one entry more than the whole part of groupCount, so a length divisible by four ends
// in an empty entry. The long shows repeat ten digits, so neighbouring fragments differ and a
// misplaced cut shows up.
std::string digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

TEST(FragmentTable, BaseShowFileAndTable) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "1111\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  table.writeBaseShow();

  const std::string file = dir.read("data_1.qz4");
  EXPECT_EQ(file.size(), 114u);
  EXPECT_EQ(file, baseShowFile());
  EXPECT_EQ(table.showText, FragmentTable::kBaseShowText);
  EXPECT_DOUBLE_EQ(table.groupCount, 28);
  EXPECT_DOUBLE_EQ(table.groupCount - 1, 27);

  const std::vector<std::string> groups = baseShowFragments();
  ASSERT_EQ(groups.size(), 28u);
  for (std::size_t k = 0; k < groups.size(); ++k) EXPECT_EQ(table.entry(k), groups[k]) << k;
  EXPECT_EQ(table.entry(28), "");
}

struct LoadCase {
  const char* name;
  std::string file;
  std::string showText;
  double groupCount;
  std::vector<std::string> entries;  // entries 0 to floor(groupCount)
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class FragmentTableLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FragmentTableLoad, ReadsTheFirstItemAndSplitsIt) {
  const auto& c = GetParam();
  ScratchDirectory dir;
  dir.write("data_1.qz4", c.file);
  FragmentTable table(dir.path());
  table.rebuild();
  EXPECT_EQ(table.showText, c.showText);
  EXPECT_DOUBLE_EQ(table.groupCount, c.groupCount);
  for (std::size_t k = 0; k < c.entries.size(); ++k) EXPECT_EQ(table.entry(k), c.entries[k]) << k;
  EXPECT_EQ(table.entry(c.entries.size()), "");
}

// Ten characters give 10 / 4 = 2.5, hence entries 0 to 2 with "90" left in the last. An empty line
// still gives one entry, an empty one. In the Ctrl-Z case the octal escape takes three digits at
// most, so "\0320100" is the byte 032 followed by the text "0100".
const LoadCase kLoadCases[] = {
    {"TenCharacters", "1234567890\r\n", "1234567890", 2.5f, {"1234", "5678", "90"}},
    {"CommaCutsTheShow", "1000,0100\r\n", "1000", 1, {"1000", ""}},
    {"SpacesAroundAreLost", "  10000100  \r\n", "10000100", 2, {"1000", "0100", ""}},
    {"LeadingQuote", "\"1000\"0100\r\n", "1000", 1, {"1000", ""}},
    {"NoLineEnd", "10000100", "10000100", 2, {"1000", "0100", ""}},
    {"OnlyTheFirstLine", "1000\r\n0100\r\n", "1000", 1, {"1000", ""}},
    {"CtrlZInsideTheLine", "1000\0320100\r\n", "1000", 1, {"1000", ""}},
    {"EmptyFirstLine", "\r\n1000\r\n", "", 0, {""}},
    {"ContentNotChecked", "ab-\r\n", "ab-", 0.75f, {"ab-"}},
};

INSTANTIATE_TEST_SUITE_P(Files, FragmentTableLoad, ::testing::ValuesIn(kLoadCases),
                         testing::ByCaseName());

TEST(FragmentTable, A113CharacterShowHasAOneCharacterLastEntry) {
  ScratchDirectory dir;
  const std::string show = std::string(FragmentTable::kBaseShowText) + "7";
  dir.write("data_1.qz4", show + "\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  EXPECT_DOUBLE_EQ(table.groupCount, 28.25f);
  EXPECT_EQ(table.entry(27), "0001");
  EXPECT_EQ(table.entry(28), "7");
}

TEST(FragmentTable, LongShowRoundTrip) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "1000\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  // 1001 characters make 250 full fragments and one left over: entry 249 starts at 249 * 4 = 996,
  // and entry 250 is the character at index 1000, a "0".
  const std::string show = digits(1001);
  table.showText = show;
  table.save();
  EXPECT_EQ(dir.read("data_1.qz4"), show + "\r\n");
  table.reload();
  EXPECT_EQ(table.showText, show);
  EXPECT_DOUBLE_EQ(table.groupCount, 250.25f);
  EXPECT_EQ(table.entry(249), show.substr(996, 4));
  EXPECT_EQ(table.entry(250), "0");
}

// A show read back lands in the room of the one it replaces, and that room
// holds a typed line more: a large show is never held twice over by a
// reload, an added fragment or the read-back after its save.
TEST(FragmentTable, ReadBackAndAnAddedLineStayInTheShowsRoom) {
  ScratchDirectory dir;
  const std::string show = digits(100000);
  dir.write("data_1.qz4", show + "\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  // The buffer's address stands for the room: if it is unchanged later, the string was not
  // reallocated. The pointer is only compared, never read through.
  const char* room = table.showText.data();

  table.reload();
  EXPECT_EQ(table.showText.data(), room);
  EXPECT_EQ(table.showText, show);

  const std::string typed(255, '1');
  // Inserting inside the first fragments shifts nearly the whole show, yet must fit the capacity
  // left by the reload.
  table.showText.insert(4, typed);
  EXPECT_EQ(table.showText.data(), room);
  table.save();
  table.rebuild();
  EXPECT_EQ(table.showText.data(), room);
  EXPECT_EQ(table.showText, show.substr(0, 4) + typed + show.substr(4));
  EXPECT_DOUBLE_EQ(table.groupCount, (100000.0 + 255) / 4);
}

// A show cut down to a fraction gives its room back at the read-back.
TEST(FragmentTable, AShowCutDownGivesItsRoomBack) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", digits(100000) + "\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  // Shrinking a std::string by resize normally keeps its capacity, so the smaller capacity checked
  // below has to come from the rebuild.
  table.showText.resize(4);
  table.save();
  table.rebuild();
  EXPECT_EQ(table.showText, "0123");
  EXPECT_LT(table.showText.capacity(), 100000u / 2);
}

TEST(FragmentTable, SaveTouchesOnlyTheFile) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  table.showText = "111122223333";
  table.save();
  EXPECT_EQ(dir.read("data_1.qz4"), "111122223333\r\n");
  // The counts stay those of the last split until the table is read back.
  EXPECT_DOUBLE_EQ(table.groupCount, 2);
  EXPECT_EQ(table.entry(3), "");
}

TEST(FragmentTable, LoadKeepsTheEntryCountOfTheLastSplit) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  dir.write("data_1.qz4", "2222333344445555\r\n");
  table.load();
  EXPECT_EQ(table.showText, "2222333344445555");
  EXPECT_DOUBLE_EQ(table.groupCount, 4);
  EXPECT_EQ(table.entry(2), "4444");
  EXPECT_EQ(table.entry(3), "");  // past the last split, which had three
  table.split();
  EXPECT_EQ(table.entry(0), "2222");
  EXPECT_EQ(table.entry(3), "5555");
  EXPECT_EQ(table.entry(4), "");
}

TEST(FragmentTable, CountIsExactBeyondSinglePrecision) {
  // 2^24 + 1 characters: a single-precision count would lose the
  // left-over character and say 4194304.
  ScratchDirectory dir;
  const std::string show = std::string(std::size_t{1} << 24, '1') + "0";
  dir.write("data_1.qz4", show + "\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  EXPECT_EQ(table.groupCount, 4194304.25);
  EXPECT_EQ(table.entry(4194304), "0");
}

// A reload may need far more entries than the table had room for at the
// last rebuild, and a shorter show must not serve what a longer one left.
TEST(FragmentTable, ReloadGrowsAndShrinksTheTable) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "1000\r\n");
  FragmentTable table(dir.path());
  table.rebuild();

  const std::string longShow = digits(4000);
  dir.write("data_1.qz4", longShow + "\r\n");
  table.reload();
  EXPECT_EQ(table.entry(999), longShow.substr(3996, 4));
  EXPECT_EQ(table.entry(1000), "");

  dir.write("data_1.qz4", "12345\r\n");
  table.reload();
  EXPECT_EQ(table.entry(1), "5");
  EXPECT_EQ(table.entry(2), "");
  EXPECT_EQ(table.entry(999), "");
}

// The steps build on one another in the same directory: no file at all, then a file of no bytes,
// then one of spaces only. Spaces before an item are skipped, so the last holds no item either and
// fails like the empty file.
TEST(FragmentTable, LoadFailures) {
  ScratchDirectory dir;
  FragmentTable table(dir.path());
  EXPECT_EQ(fatalMessage([&] { table.rebuild(); }), message::kFileNotFound);
  dir.write("data_1.qz4", "");
  EXPECT_EQ(fatalMessage([&] { table.rebuild(); }), message::kInputPastEnd);
  dir.write("data_1.qz4", "     ");
  EXPECT_EQ(fatalMessage([&] { table.reload(); }), message::kInputPastEnd);
}

TEST(FragmentTable, FileIsInTheGivenDirectory) {
  ScratchDirectory dir;
  FragmentTable table(dir.path());
  EXPECT_EQ(table.file(), dir.path() / "data_1.qz4");
  // Called on a table that has read nothing, with no file there yet: it creates the file and
  // leaves the counts set.
  table.writeBaseShow();
  EXPECT_TRUE(dir.exists("data_1.qz4"));
  EXPECT_DOUBLE_EQ(table.groupCount, 28);
}

// Sets the file's modification time to `seconds` after the epoch.
void setModified(const std::filesystem::path& file, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// With no file time tick, every file read counts as settled: the show text
// changed here (and not saved) shows whether refresh read the file again.
constexpr std::chrono::nanoseconds kNoTick{0};

TEST(FragmentTableRefresh, AFileUnchangedSinceTheLoadIsNotReadAgain) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  FragmentTable table(dir.path(), {}, nullptr, kNoTick);
  table.rebuild();
  table.showText = "111122223333";
  table.groupCount = 3;
  table.refresh();
  EXPECT_EQ(table.showText, "111122223333");
  EXPECT_EQ(table.entry(0), "1111");  // split again from what the table holds
  EXPECT_EQ(table.entry(2), "3333");
}

struct FileChange {
  const char* name;
  std::function<void(const ScratchDirectory&)> change;
  friend void PrintTo(const FileChange& c, std::ostream* os) { *os << c.name; }
};

class FragmentTableRefreshSees : public ::testing::TestWithParam<FileChange> {};

// Each change keeps the times of the file as they were where it can, so
// that only what it changes tells it apart.
TEST_P(FragmentTableRefreshSees, TheChangeAndReadsTheFileAgain) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  setModified(dir.path() / "data_1.qz4", 1000000000);
  FragmentTable table(dir.path(), {}, nullptr, kNoTick);
  table.rebuild();
  table.showText = "stale";
  GetParam().change(dir);
  table.refresh();
  EXPECT_EQ(table.showText, "22223333");
  EXPECT_EQ(table.entry(0), "2222");
  EXPECT_EQ(table.entry(1), "3333");
}

const FileChange kFileChanges[] = {
    {"SameSizeNewTime",
     [](const ScratchDirectory& dir) {
       dir.write("data_1.qz4", "22223333\r\n");
       setModified(dir.path() / "data_1.qz4", 1000000001);
     }},
    {"OtherSizeSameTime",
     [](const ScratchDirectory& dir) {
       dir.write("data_1.qz4", "22223333\r\n\r\n");
       setModified(dir.path() / "data_1.qz4", 1000000000);
     }},
    {"OtherFileSameSizeAndTime",
     [](const ScratchDirectory& dir) {
       dir.write("replacement", "22223333\r\n");
       setModified(dir.path() / "replacement", 1000000000);
       std::filesystem::rename(dir.path() / "replacement", dir.path() / "data_1.qz4");
     }},
};
INSTANTIATE_TEST_SUITE_P(Files, FragmentTableRefreshSees, ::testing::ValuesIn(kFileChanges),
                         testing::ByCaseName());

TEST(FragmentTableRefresh, AFileGoneIsTheLoadsError) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  FragmentTable table(dir.path(), {}, nullptr, kNoTick);
  table.rebuild();
  std::filesystem::remove(dir.path() / "data_1.qz4");
  EXPECT_EQ(fatalMessage([&] { table.refresh(); }), message::kFileNotFound);
}

// A file changed within a file time tick of the load may change again
// without new times: it is read again, unchanged or not.
TEST(FragmentTableRefresh, AFileChangedJustBeforeTheLoadIsReadAgain) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "10000100\r\n");
  FragmentTable table(dir.path());
  table.rebuild();
  table.showText = "stale";
  table.refresh();
  EXPECT_EQ(table.showText, "10000100");
}

}  // namespace
}  // namespace garland
