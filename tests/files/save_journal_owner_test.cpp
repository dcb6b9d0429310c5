// Who may have written a journal that a start plays, and what becomes of
// one it leaves alone: only a journal of this user (or root), in a directory
// nobody else can put it in, is played; one left alone keeps its name, and
// this run's own journals of that file go elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/save_journal.h"
#include "support/fakes.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

// A user and a group no account has: someone else, for files a test hands over.
constexpr uid_t kSomeoneElse = 54321;
constexpr gid_t kTheirGroup = 54321;

struct stat statOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// As root: a journal of the file itself, whole and matching, that someone
// else owns, or that sits in a directory someone else may change.
TEST(SaveJournalOwner, OnlyAJournalOfThisUserInADirectoryNobodyElseChangesIsPlayed) {
  if (!testing::isRoot()) GTEST_SKIP() << "needs root to hand files to another user";
  const struct {
    const char* what;
    uid_t journalOwner;
    uid_t directoryOwner;
    unsigned directoryMode;
    const char* note;
  } cases[] = {
      {"another user's journal", kSomeoneElse, 0, 0755, "belongs to another user; left alone"},
      {"in another user's state directory", 0, kSomeoneElse, 0700,
       "is in a directory that other users may write; left alone"},
      {"in a directory everyone may write", 0, 0, 0777,
       "is in a directory that other users may write; left alone"},
      {"in a sticky directory everyone may write", 0, 0, 01777, "completed from its journal"},
      {"this user's own", 0, 0, 0700, "completed from its journal"},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    fs::create_directory(dir.path() / "state");
    dir.write("show.qz4", "1111\r\n");
    const fs::path file = dir.path() / "show.qz4";
    const fs::path state = dir.path() / "state";
    // Beside the file there is no room: the journal goes to the state directory.
    dir.write(".show.qz4.journal", "somebody's notes");
    const SaveJournal::Journal journal =
        SaveJournal::Journal::write(file, statOf(file), "11112222", state);
    ASSERT_EQ(journal.path(), SaveJournal::inDirectory(state, file)) << c.what;
    ASSERT_EQ(::chown(journal.path().c_str(), c.journalOwner, c.journalOwner), 0) << c.what;
    ASSERT_EQ(::chown(state.c_str(), c.directoryOwner, c.directoryOwner), 0) << c.what;
    fs::permissions(state, fs::perms(c.directoryMode));
    fs::remove(dir.path() / ".show.qz4.journal");

    const auto notes = SaveJournal::playForward(file, state);
    ASSERT_FALSE(notes.empty()) << c.what;
    EXPECT_TRUE(contains(notes[0], c.note)) << c.what << ": " << notes[0];
    const bool played = contains(c.note, "completed");
    EXPECT_EQ(dir.read("show.qz4"), played ? "11112222\r\n" : "1111\r\n") << c.what;
    EXPECT_EQ(fs::exists(journal.path()), !played) << c.what;
  }
}

// A shared sticky directory (3775 root:group): another member plants a
// perfect journal of the operator's show, which that member may not write.
// The operator's start leaves it alone, and the operator's own next journal
// goes to the state directory, the planted one untouched.
TEST(SaveJournalOwner, AJournalPlantedByAnotherMemberOfASharedDirectoryIsLeftAlone) {
  if (!testing::isRoot()) GTEST_SKIP() << "needs root to act as two users";
  ScratchDirectory dir;
  const fs::path shared = dir.path() / "shared";
  const fs::path state = dir.path() / "state";
  fs::create_directory(shared);
  fs::create_directory(state);
  fs::permissions(dir.path(), fs::perms(0755));
  const testing::Account operatorAccount = testing::nobody();
  ASSERT_EQ(::chown(shared.c_str(), 0, kTheirGroup), 0);
  fs::permissions(shared, fs::perms(03775));
  ASSERT_EQ(::chown(state.c_str(), operatorAccount.uid, operatorAccount.gid), 0);
  dir.write("shared/data_1.qz4", "1111\r\n");
  const fs::path file = shared / "data_1.qz4";
  ASSERT_EQ(::chown(file.c_str(), operatorAccount.uid, kTheirGroup), 0);
  fs::permissions(file, fs::perms(0644));
  // The member's journal: the file's device and inode, its very content.
  const SaveJournal::Journal planted = SaveJournal::Journal::write(file, statOf(file), "0000", {});
  ASSERT_EQ(planted.path(), SaveJournal::besideTarget(file));
  ASSERT_EQ(::chown(planted.path().c_str(), kSomeoneElse, kTheirGroup), 0);
  const std::string plantedBytes = dir.read("shared/.data_1.qz4.journal");

  const std::string outcome = testing::asUnprivileged([&] {
    const auto notes = SaveJournal::playForward(file, state / "garland");
    std::string said;
    for (const std::string& note : notes) said += note + "\n";
    const SaveJournal::Journal own =
        SaveJournal::Journal::write(file, statOf(file), "11112222", state / "garland");
    return said + "own journal: " + own.path().string();
  });
  EXPECT_TRUE(contains(outcome, "the save journal " + planted.path().string() +
                                    " belongs to another user; left alone\n"))
      << outcome;
  EXPECT_TRUE(contains(outcome, "in-place saves of " + file.string() + " keep their journal in " +
                                    (state / "garland").string() + " meanwhile\n"))
      << outcome;
  EXPECT_TRUE(contains(
      outcome, "own journal: " + SaveJournal::inDirectory(state / "garland", file).string()))
      << outcome;
  EXPECT_EQ(dir.read("shared/data_1.qz4"), "1111\r\n");
  EXPECT_EQ(dir.read("shared/.data_1.qz4.journal"), plantedBytes);
  EXPECT_EQ(statOf(planted.path()).st_uid, kSomeoneElse);
}

// A journal left alone is never overwritten nor removed by a later save of
// its file: the save's journal takes the other place, or there is none.
TEST(SaveJournalOwner, AJournalLeftAloneKeepsItsNameThroughLaterSaves) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "1111\r\n");
  const fs::path file = dir.path() / "data_1.qz4";
  const fs::path state = dir.path() / "state";
  dir.write(".data_1.qz4.journal", "left alone");
  const auto notes = SaveJournal::playForward(file, state);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(contains(notes[0], "is not whole; left alone")) << notes[0];
  EXPECT_EQ(notes[1], "in-place saves of " + file.string() + " keep their journal in " +
                          state.string() + " meanwhile");

  SaveJournal::Journal elsewhere =
      SaveJournal::Journal::write(file, statOf(file), "11112222", state);
  EXPECT_EQ(elsewhere.path(), SaveJournal::inDirectory(state, file));
  elsewhere.remove();
  EXPECT_FALSE(SaveJournal::Journal::write(file, statOf(file), "11112222", {}).written())
      << "nowhere else to go";
  EXPECT_EQ(dir.read(".data_1.qz4.journal"), "left alone");

  // Both places taken: the saves go without a journal, and the start says so.
  const SaveJournal::Journal second =
      SaveJournal::Journal::write(file, statOf(file), "11112222", state);
  ASSERT_TRUE(second.written());
  dir.write("data_1.qz4", "1011\r\n");  // put back from elsewhere
  const auto both = SaveJournal::playForward(file, state);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[2], "in-place saves of " + file.string() + " go without a journal meanwhile");
  EXPECT_FALSE(SaveJournal::Journal::write(file, statOf(file), "1111", state).written());
  EXPECT_EQ(dir.read(".data_1.qz4.journal"), "left alone");
  EXPECT_TRUE(fs::exists(second.path()));
}

// A file whose whole path is too long for a name of its own in the state
// directory: the journal's name keeps the path's beginning and a hash, short
// enough for its temporary too, and the journal is written and played there.
TEST(SaveJournalOwner, AJournalOfAFileWithAVeryLongPathIsWrittenUnderAShorterName) {
  ScratchDirectory dir;
  fs::path deep = dir.path();
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path file = deep / "data_1.qz4";
  const fs::path twin = deep.parent_path() / (deep.filename().string() + "x") / "data_1.qz4";
  const fs::path state = dir.path() / "state";
  const fs::path name = SaveJournal::inDirectory(state, file);
  EXPECT_LE(name.filename().string().size(), 247u);
  EXPECT_NE(name, SaveJournal::inDirectory(state, twin)) << "paths alike up to the end";

  std::ofstream(file, std::ios::binary) << "1111\r\n";
  fs::create_directory(deep / ".data_1.qz4.journal");  // no room beside the file
  const SaveJournal::Journal journal =
      SaveJournal::Journal::write(file, statOf(file), "11112222", state);
  ASSERT_TRUE(journal.written());
  EXPECT_EQ(journal.path(), name);
  fs::remove(deep / ".data_1.qz4.journal");
  const auto notes = SaveJournal::playForward(file, state);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(contains(notes[0], "completed from its journal")) << notes[0];
}

}  // namespace
}  // namespace garland
