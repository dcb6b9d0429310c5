// The journal of an in-place save: written whole beside the file (or in the
// state directory when the file's directory takes no new names), played
// forward onto the same file only, and left alone, with a word to the
// operator, when it belongs to another file or is not whole.
#include "files/save_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fakes.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

struct stat statOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info;
}

TEST(SaveJournal, AJournalWrittenBesideTheFileMakesItWholeAtTheNextStart) {
  ScratchDirectory dir;
  dir.write("data_1.qz4", "11112222\r\n");
  const fs::path file = dir.path() / "data_1.qz4";
  SaveJournal::Journal journal =
      SaveJournal::Journal::write(file, statOf(file), "111122223333", {});
  ASSERT_TRUE(journal.written());
  EXPECT_EQ(journal.path(), SaveJournal::besideTarget(file));
  EXPECT_EQ(journal.path().filename(), ".data_1.qz4.journal");
  EXPECT_EQ(dir.read("data_1.qz4"), "11112222\r\n") << "writing the journal leaves the file";

  // A kill tore the rewrite: the beginning new, the rest old.
  dir.write("data_1.qz4", "1111222\r\n");
  const auto notes = SaveJournal::playForward(file, {});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("completed from its journal"), std::string::npos) << notes[0];
  EXPECT_EQ(dir.read("data_1.qz4"), "111122223333\r\n");
  EXPECT_FALSE(fs::exists(journal.path()));
  EXPECT_TRUE(SaveJournal::playForward(file, {}).empty()) << "played once";
}

TEST(SaveJournal, ARemovedJournalLeavesNothing) {
  ScratchDirectory dir;
  dir.write("speed.qz4", "1000\r\n");
  const fs::path file = dir.path() / "speed.qz4";
  SaveJournal::Journal journal = SaveJournal::Journal::write(file, statOf(file), "1045", {});
  ASSERT_TRUE(journal.written());
  journal.remove();
  EXPECT_FALSE(journal.written());
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++names;
  EXPECT_EQ(names, 1u) << "only the file itself";
  EXPECT_TRUE(SaveJournal::playForward(file, {}).empty());
  EXPECT_EQ(dir.read("speed.qz4"), "1000\r\n");
}

// What a start finds that it must not play: the file was replaced by
// another since (another inode), or the journal was cut short or is not one.
TEST(SaveJournal, AJournalThatIsNotThisFilesOrNotWholeIsLeftAloneAndNamed) {
  const struct {
    const char* what;
    void (*spoil)(const ScratchDirectory&, const fs::path& journal);
    const char* note;
  } cases[] = {
      {"the file replaced",
       [](const ScratchDirectory& dir, const fs::path&) {
         dir.write("data_1.qz4.new", "5555\r\n");
         fs::rename(dir.path() / "data_1.qz4.new", dir.path() / "data_1.qz4");
       },
       "belongs to another file"},
      {"the journal cut short",
       [](const ScratchDirectory&, const fs::path& journal) {
         fs::resize_file(journal, fs::file_size(journal) - 3);
       },
       "is not whole"},
      {"something else under its name",
       [](const ScratchDirectory&, const fs::path& journal) {
         std::ofstream(journal, std::ios::trunc) << "notes\n";
       },
       "is not whole"},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    dir.write("data_1.qz4", "1111\r\n");
    const fs::path file = dir.path() / "data_1.qz4";
    const SaveJournal::Journal journal =
        SaveJournal::Journal::write(file, statOf(file), "11112222", {});
    ASSERT_TRUE(journal.written()) << c.what;
    c.spoil(dir, journal.path());
    const std::string before = dir.read("data_1.qz4");
    const auto notes = SaveJournal::playForward(file, {});
    ASSERT_EQ(notes.size(), 1u) << c.what;
    EXPECT_NE(notes[0].find(c.note), std::string::npos) << c.what << ": " << notes[0];
    EXPECT_NE(notes[0].find(journal.path().string()), std::string::npos) << c.what;
    EXPECT_EQ(dir.read("data_1.qz4"), before) << c.what;
    EXPECT_TRUE(fs::exists(journal.path())) << c.what << ": left alone";
  }
}

TEST(SaveJournal, AJournalInTheStateDirectoryIsNamedAfterTheFilesWholePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/nowhere-at-all/show/data_1.qz4", "%2Fnowhere-at-all%2Fshow%2Fdata_1.qz4.journal"},
      {"/nowhere-at-all/50%/speed.qz4", "%2Fnowhere-at-all%2F50%25%2Fspeed.qz4.journal"},
      {"/nowhere-at-all/./a/../show/times.qz4", "%2Fnowhere-at-all%2Fshow%2Ftimes.qz4.journal"},
  };
  for (const auto& [target, name] : cases) {
    EXPECT_EQ(SaveJournal::inDirectory("/state", target), fs::path("/state") / name) << target;
  }
}

// A directory that takes no new names (read-only to the operator) with a
// file the operator may write: the journal goes to the state directory,
// and is played from there.
TEST(SaveJournal, WhereTheFilesDirectoryTakesNoNewNamesTheJournalGoesToTheStateDirectory) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "show");
  fs::create_directory(dir.path() / "state");
  dir.write("show/data_1.qz4", "1111\r\n");
  const fs::path file = dir.path() / "show" / "data_1.qz4";
  const fs::path state = dir.path() / "state" / "garland";
  fs::permissions(file, fs::perms(0666));
  fs::permissions(dir.path() / "state", fs::perms(0777));
  fs::permissions(dir.path() / "show", fs::perms(0555));
  const std::string outcome = testing::asUnprivileged([&] {
    const SaveJournal::Journal journal =
        SaveJournal::Journal::write(file, statOf(file), "11112222", state);
    if (!journal.written()) return std::string("no journal");
    if (journal.path() != SaveJournal::inDirectory(state, file))
      return "at " + journal.path().string();
    const auto notes = SaveJournal::playForward(file, state);
    if (notes.size() != 1) return std::string("notes: ") + std::to_string(notes.size());
    return fs::exists(journal.path()) ? std::string("journal kept") : std::string("played");
  });
  fs::permissions(dir.path() / "show", fs::perms(0755));
  EXPECT_EQ(outcome, "played");
  EXPECT_EQ(dir.read("show/data_1.qz4"), "11112222\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "show" / ".data_1.qz4.journal"));
}

}  // namespace
}  // namespace garland
