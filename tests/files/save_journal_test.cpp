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

  // A kill tore the rewrite: the room claimed, the line written, not yet its end.
  dir.write("data_1.qz4", std::string("111122223333\0\0", 14));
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

// Every state a cut in-place save can leave the file in, growing and
// shrinking, is completed: the room claimed (zeros after the old end), the
// first page rewritten, the line without its end, the line end but the old
// tail not yet cut, the new show whole.
TEST(SaveJournal, EveryStateACutSaveLeavesIsCompleted) {
  constexpr std::size_t kPage = 4096;
  const std::string oldLine(2 * kPage + 100, '1');
  const std::string oldFile = oldLine + "\r\n";
  const struct {
    const char* what;
    std::string text;  // the new line
    std::string (*left)(const std::string& oldFile, const std::string& newFile);
  } cases[] = {
      {"growing, untouched", std::string(3 * kPage + 50, '2'),
       [](const std::string& o, const std::string&) { return o; }},
      {"growing, room claimed", std::string(3 * kPage + 50, '2'),
       [](const std::string& o, const std::string& n) {
         return o + std::string(n.size() - o.size(), '\0');
       }},
      {"growing, the first page new", std::string(3 * kPage + 50, '2'),
       [](const std::string& o, const std::string& n) {
         return n.substr(0, kPage) + o.substr(kPage) + std::string(n.size() - o.size(), '\0');
       }},
      {"growing, the line without its end", std::string(3 * kPage + 50, '2'),
       [](const std::string&, const std::string& n) {
         return n.substr(0, n.size() - 2) + std::string(2, '\0');
       }},
      {"growing, a page of the middle new (a power loss)", std::string(3 * kPage + 50, '2'),
       [](const std::string& o, const std::string& n) {
         std::string padded = o + std::string(n.size() - o.size(), '\0');
         return padded.replace(kPage, kPage, n, kPage, kPage);
       }},
      {"growing, whole", std::string(3 * kPage + 50, '2'),
       [](const std::string&, const std::string& n) { return n; }},
      {"shrinking, the first page new", std::string(kPage + 10, '3'),
       [](const std::string& o, const std::string& n) {
         return n.substr(0, kPage) + o.substr(kPage);
       }},
      {"shrinking, the line without its end", std::string(kPage + 10, '3'),
       [](const std::string& o, const std::string& n) {
         return n.substr(0, n.size() - 2) + o.substr(n.size() - 2);
       }},
      {"shrinking, the old tail not yet cut", std::string(kPage + 10, '3'),
       [](const std::string& o, const std::string& n) { return n + o.substr(n.size()); }},
      {"the same length, the last page new", std::string(2 * kPage + 100, '4'),
       [](const std::string& o, const std::string& n) {
         return o.substr(0, 2 * kPage) + n.substr(2 * kPage);
       }},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    dir.write("data_1.qz4", oldFile);
    const fs::path file = dir.path() / "data_1.qz4";
    const SaveJournal::Journal journal =
        SaveJournal::Journal::write(file, statOf(file), c.text, {});
    ASSERT_TRUE(journal.written()) << c.what;
    const std::string newFile = c.text + "\r\n";
    // Untouched is not written again: a copy of the same bytes is a change.
    if (const std::string left = c.left(oldFile, newFile); left != oldFile) {
      dir.write("data_1.qz4", left);
    }
    const auto notes = SaveJournal::playForward(file, {});
    ASSERT_EQ(notes.size(), 1u) << c.what << ": " << (notes.empty() ? "" : notes[0]);
    EXPECT_NE(notes[0].find("completed from its journal"), std::string::npos)
        << c.what << ": " << notes[0];
    EXPECT_EQ(dir.read("data_1.qz4"), newFile) << c.what;
    EXPECT_FALSE(fs::exists(journal.path())) << c.what;
  }
}

// Pages that no cut save of this show could have left: the first page new,
// but a page further on neither old nor new (a show put back that differs
// from the old one there, or a rewrite in between by something else).
TEST(SaveJournal, APageNeitherOldNorNewLeavesTheJournalAlone) {
  constexpr std::size_t kPage = 4096;
  const std::string oldFile = std::string(3 * kPage, '1') + "\r\n";
  const std::string text(3 * kPage, '2');
  for (const std::size_t page : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    ScratchDirectory dir;
    dir.write("data_1.qz4", oldFile);
    const fs::path file = dir.path() / "data_1.qz4";
    const SaveJournal::Journal journal = SaveJournal::Journal::write(file, statOf(file), text, {});
    ASSERT_TRUE(journal.written());
    std::string left = text.substr(0, kPage) + oldFile.substr(kPage);
    left[page * kPage] = '0';  // in page 3: the line end's own block
    dir.write("data_1.qz4", left);
    const auto notes = SaveJournal::playForward(file, {});
    ASSERT_FALSE(notes.empty()) << page;
    EXPECT_NE(notes[0].find("is older than the last change to"), std::string::npos)
        << page << ": " << notes[0];
    EXPECT_EQ(dir.read("data_1.qz4"), left) << page;
    EXPECT_TRUE(fs::exists(journal.path())) << page;
  }
}

// The journal's "changed" line moved back: the journal was made a while
// before the file was touched again (the clock may not tick between the two
// in a test).
void madeEarlier(const ScratchDirectory& dir, const fs::path& journal) {
  std::string bytes = dir.read(journal.filename().string());
  const std::size_t at = bytes.find("\nchanged ") + 9;
  ASSERT_NE(bytes[at], '0');
  bytes[at] = bytes[at] == '1' ? '0' : '1';
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
}

// What a start finds that it must not play: the file was replaced by
// another since (another inode), put back from a copy in place (the old
// show itself, or another one), or the journal is damaged, empty, of an
// earlier version, or not a file this user alone wrote. Each is named by its
// own path and left as it is, and so is the file.
TEST(SaveJournal, AJournalThatDoesNotFitItsFileIsLeftAloneAndNamed) {
  using Spoil = void (*)(const ScratchDirectory&, const fs::path& journal);
  const struct {
    const char* what;
    Spoil spoil;
    const char* note;
  } cases[] = {
      {"the file replaced",
       [](const ScratchDirectory& dir, const fs::path&) {
         dir.write("data_1.qz4.new", "5555\r\n");
         fs::rename(dir.path() / "data_1.qz4.new", dir.path() / "data_1.qz4");
       },
       "belongs to another file"},
      {"another show copied over the file",
       [](const ScratchDirectory& dir, const fs::path&) { dir.write("data_1.qz4", "1011\r\n"); },
       "is older than the last change to"},
      {"the old show copied back over the file",
       [](const ScratchDirectory& dir, const fs::path& journal) {
         madeEarlier(dir, journal);
         dir.write("data_1.qz4", "1111\r\n");
       },
       "is older than the last change to"},
      {"the journal cut short",
       [](const ScratchDirectory&, const fs::path& journal) {
         fs::resize_file(journal, fs::file_size(journal) - 3);
       },
       "is not whole"},
      {"the journal empty",
       [](const ScratchDirectory&, const fs::path& journal) { fs::resize_file(journal, 0); },
       "is not whole"},
      {"a journal whose new content is nothing",
       [](const ScratchDirectory& dir, const fs::path& journal) {
         std::string bytes = dir.read(journal.filename().string());
         const std::size_t at = bytes.find("\nlengths ");
         const std::size_t end = bytes.find('\n', at + 1);
         bytes.replace(at, end - at, "\nlengths 6 0");
         bytes.resize(bytes.size() - 10);
         std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
       },
       "is not whole"},
      {"something else under its name",
       [](const ScratchDirectory&, const fs::path& journal) {
         std::ofstream(journal, std::ios::trunc) << "notes\n";
       },
       "is not whole"},
      {"a journal of an earlier version, of length 0",
       [](const ScratchDirectory& dir, const fs::path& journal) {
         const struct stat info = statOf(dir.path() / "data_1.qz4");
         std::ofstream(journal, std::ios::trunc)
             << "garland save journal\ntarget " << (dir.path() / "data_1.qz4").string()
             << "\ndevice " << info.st_dev << "\ninode " << info.st_ino << "\nlength 0\n\n";
       },
       "is of an earlier version of garland"},
      {"10 GiB long",
       [](const ScratchDirectory&, const fs::path& journal) {
         fs::resize_file(journal, std::uintmax_t{10} << 30);
       },
       "is larger than any save journal"},
      {"writable by the group",
       [](const ScratchDirectory&, const fs::path& journal) {
         fs::permissions(journal, fs::perms(0620));
       },
       "may be written by other users"},
      {"a second name elsewhere",
       [](const ScratchDirectory& dir, const fs::path& journal) {
         fs::create_hard_link(journal, dir.path() / "kept");
       },
       "may be written by other users"},
      {"in a directory the group may write",
       [](const ScratchDirectory& dir, const fs::path&) {
         fs::permissions(dir.path(), fs::perms(0775));
       },
       "is in a directory that other users may write"},
      {"a link to a journal elsewhere",
       [](const ScratchDirectory& dir, const fs::path& journal) {
         fs::rename(journal, dir.path() / "elsewhere.journal");
         fs::create_symlink(dir.path() / "elsewhere.journal", journal);
       },
       "is not a regular file"},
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
    // (A journal too large to be read is told by its length.)
    const auto look = [&] {
      const fs::path name = dir.path() / ".data_1.qz4.journal";
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(name, ec);
      if (ec) return std::string("(gone)");
      return size > (1U << 20) ? std::to_string(size) : dir.read(".data_1.qz4.journal");
    };
    const std::string kept = look();
    const auto notes = SaveJournal::playForward(file, {});
    ASSERT_FALSE(notes.empty()) << c.what;
    EXPECT_NE(notes[0].find(c.note), std::string::npos) << c.what << ": " << notes[0];
    EXPECT_NE(notes[0].find("the save journal " + journal.path().string() + " "), std::string::npos)
        << c.what << ": named by its own path: " << notes[0];
    EXPECT_TRUE(notes[0].ends_with("; left alone")) << c.what << ": " << notes[0];
    EXPECT_EQ(dir.read("data_1.qz4"), before) << c.what;
    EXPECT_TRUE(fs::is_symlink(journal.path()) || fs::exists(journal.path())) << c.what;
    EXPECT_EQ(look(), kept) << c.what << ": left as it was";
    fs::permissions(dir.path(), fs::perms(0755));
  }
}

}  // namespace
}  // namespace garland
