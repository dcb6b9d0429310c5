// What a save may write: only a regular file that holds data, never a
// device, a FIFO or a kernel attribute, whatever name leads there; and no
// symbolic link that someone other than the operator or the directory's
// owner put in a directory others may write (one such link could turn the
// operator's save onto a private file of the operator's own). The cases
// with another user's links run the save as an unprivileged user and need
// root to set the links up.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/fatal_error.h"
#include "files/data_file.h"
#include "files/posix_file.h"
#include "support/case_names.h"
#include "support/fakes.h"
#include "support/unprivileged.h"

namespace garland {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

// The message of the save's error and the file it names, or "<no error>".
std::string saveOutcome(const fs::path& file, std::string_view text) {
  try {
    DataFile::writeLine(file, text);
  } catch (const FatalError& e) {
    return std::string(e.what()) + " @ " + e.file().string();
  }
  return "<no error>";
}

std::string contentOf(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The way from a name to its real file, as the kernel walks it: each link
// in the directory that really holds it, relative texts from there, ".."
// from where the way has got to, and a way that leads nowhere told apart
// from a last name that is only missing.
TEST(RealFile, FollowsEveryLinkOnTheWay) {
  ScratchDirectory dir;
  const fs::path root = fs::canonical(dir.path());
  fs::create_directories(root / "a/b");
  dir.write("a/b/real.qz4", "x");
  fs::create_directory_symlink("a/b", root / "short");
  fs::create_symlink("../short/real.qz4", root / "a/hop");      // via a linked directory
  fs::create_symlink(root / "a/hop", root / "name.qz4");        // absolute
  fs::create_symlink("loop.qz4", root / "loop.qz4");            // itself
  fs::create_symlink("a/b/none.qz4", root / "dangling.qz4");    // only the last name missing
  fs::create_symlink("a/none/real.qz4", root / "nowhere.qz4");  // a missing directory
  fs::create_symlink("a/b/real.qz4/x", root / "through-a-file.qz4");

  const posix::RealFile real = posix::realFile(root / "name.qz4");
  EXPECT_EQ(real.error, 0);
  EXPECT_EQ(real.path, root / "a/b/real.qz4");
  ASSERT_EQ(real.links.size(), 3u);
  EXPECT_EQ(real.links[0].link, root / "name.qz4");
  EXPECT_EQ(real.links[1].link, root / "a/hop");
  EXPECT_EQ(real.links[2].link, root / "short");
  EXPECT_TRUE(S_ISREG(real.info.st_mode));

  const posix::RealFile plain = posix::realFile(dir.path() / "a/b/real.qz4");
  EXPECT_EQ(plain.path, dir.path() / "a/b/real.qz4") << "a name without links stays as given";
  EXPECT_TRUE(plain.links.empty());

  EXPECT_EQ(posix::realFile(root / "loop.qz4").error, ELOOP);
  const posix::RealFile dangling = posix::realFile(root / "dangling.qz4");
  EXPECT_EQ(dangling.error, ENOENT);
  EXPECT_EQ(dangling.path, root / "a/b/none.qz4");
  // A save there fails in the missing directory and creates nothing.
  EXPECT_EQ(saveOutcome(root / "nowhere.qz4", "1"),
            std::string(message::kFileNotFound) + " @ " + (root / "nowhere.qz4").string());
  EXPECT_FALSE(fs::exists(root / "a/none"));
  EXPECT_EQ(posix::realFile(root / "through-a-file.qz4").error, ENOTDIR);
}

// Through a name of its own or a link of the operator's own, a save finds
// something that is no regular file of data: it is refused with the access
// error and nothing there is touched.
TEST(SaveTarget, OnlyARegularFileOfDataIsWritten) {
  struct Kind {
    const char* name;
    fs::path (*make)(const ScratchDirectory&);  // the thing, made in the scratch directory
  };
  const Kind kinds[] = {
      {"a FIFO",
       [](const ScratchDirectory& d) {
         fs::path fifo = d.path() / "fifo";
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
         return fifo;
       }},
      {"a device",
       [](const ScratchDirectory& d) {
         // Root makes a null device of its own: nothing of the system's is
         // at stake whatever the save would do.
         if (!testing::isRoot()) return fs::path("/dev/null");
         fs::path device = d.path() / "null";
         EXPECT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         return device;
       }},
      {"a kernel attribute", [](const ScratchDirectory&) { return fs::path("/proc/self/comm"); }},
      {"a directory",
       [](const ScratchDirectory& d) {
         fs::create_directory(d.path() / "dir");
         return d.path() / "dir";
       }},
  };
  for (const Kind& kind : kinds) {
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (linked ? " through a link" : ""));
      ScratchDirectory dir;
      const fs::path thing = kind.make(dir);
      fs::path name = thing;
      if (linked) {
        name = dir.path() / "speed.qz4";
        fs::create_symlink(thing, name);
      } else if (thing.parent_path() != dir.path()) {
        continue;  // the system's own things only through a link
      }
      const std::string comm = contentOf("/proc/self/comm");
      const fs::file_type kindBefore = fs::symlink_status(thing).type();
      EXPECT_EQ(saveOutcome(name, "1045"),
                std::string(message::kPathFileAccess) + " @ " + name.string());
      EXPECT_EQ(fs::symlink_status(thing).type(), kindBefore);
      EXPECT_EQ(contentOf("/proc/self/comm"), comm);
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(name)), linked);
      // Nothing was left beside the name: no temporary, no journal.
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
      }
    }
  }
}

// Who may plant a link that a save follows, by who made the link and who
// may write its directory; the operator (the unprivileged user "nobody")
// saves the speed through it, and its end is a private file of the
// operator's own.
struct LinkCase {
  const char* name;
  const char* linkOwner;       // "operator", "directory owner" or "another"
  uid_t directoryOwner;        // 0: root; else the operator
  const char* directoryGroup;  // nullptr: root's group
  mode_t directoryMode;
  const char* target;  // "private file", "FIFO" or "missing"
  bool written;        // else refused with the access error, naming the link
  friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

// Someone who is neither root nor the operator; no account is needed to
// own a link.
constexpr uid_t kAnotherUser = 54321;

class LinkOwner : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    if (!testing::isRoot()) GTEST_SKIP() << "links of other users need root to make";
  }
};

TEST_P(LinkOwner, DecidesWhetherTheSaveFollowsIt) {
  const LinkCase& c = GetParam();
  const testing::Account op = testing::nobody();
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  // The operator's own files, in a directory only the operator may enter.
  const fs::path mine = scratch.path() / "mine";
  fs::create_directory(mine);
  ASSERT_EQ(::chown(mine.c_str(), op.uid, op.gid), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  const fs::path target = mine / "private.txt";
  const std::string secret = "the operator's own\n";
  if (std::string(c.target) == "private file") {
    scratch.write("mine/private.txt", secret);
    ASSERT_EQ(::chown(target.c_str(), op.uid, op.gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  } else if (std::string(c.target) == "FIFO") {
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    ASSERT_EQ(::chown(target.c_str(), op.uid, op.gid), 0);
  }

  const fs::path shared = scratch.path() / "show";
  fs::create_directory(shared);
  const std::optional<gid_t> group =
      c.directoryGroup != nullptr ? testing::groupId(c.directoryGroup) : std::optional<gid_t>(0);
  ASSERT_TRUE(group) << "no group " << c.directoryGroup;
  const fs::path link = shared / "speed.qz4";
  fs::create_symlink(target, link);
  const std::string owner = c.linkOwner;
  const uid_t linkOwner = owner == "operator"          ? op.uid
                          : owner == "directory owner" ? c.directoryOwner
                                                       : kAnotherUser;
  ASSERT_EQ(::lchown(link.c_str(), linkOwner, *group), 0);
  ASSERT_EQ(::chown(shared.c_str(), c.directoryOwner, *group), 0);
  ASSERT_EQ(::chmod(shared.c_str(), c.directoryMode), 0);

  const std::string outcome =
      testing::asUnprivileged([&] { return saveOutcome(link, "1e 3"); },
                              c.directoryGroup != nullptr ? group : std::optional<gid_t>());
  if (c.written) {
    EXPECT_EQ(outcome, "<no error>");
    EXPECT_EQ(contentOf(target), "1e 3\r\n");
  } else {
    EXPECT_EQ(outcome, std::string(message::kPathFileAccess) + " @ " + link.string());
    if (std::string(c.target) == "private file") {
      EXPECT_EQ(contentOf(target), secret);
    }
    if (std::string(c.target) == "missing") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

INSTANTIATE_TEST_SUITE_P(
    DataFile, LinkOwner,
    ::testing::Values(
        // The port's group shares the directory: any member may put a link there.
        LinkCase{"AnotherMembersLinkInAGroupDirectory", "another", 0, "lp", 02775, "private file",
                 false},
        LinkCase{"AnotherMembersLinkToNothingThere", "another", 0, "lp", 02775, "missing", false},
        LinkCase{"TheOperatorsOwnLinkInAGroupDirectory", "operator", 0, "lp", 02775, "private file",
                 true},
        LinkCase{"TheDirectoryOwnersLinkInAGroupDirectory", "directory owner", 0, "lp", 02775,
                 "private file", true},
        LinkCase{"TheOperatorsOwnLinkToNothingIsCreated", "operator", 0, "lp", 02775, "missing",
                 true},
        LinkCase{"TheOperatorsOwnLinkToAFifoIsNoFileToWrite", "operator", 0, "lp", 02775, "FIFO",
                 false},
        // Anyone may add names to a sticky directory open to all.
        LinkCase{"AnothersLinkInAStickyDirectory", "another", 0, nullptr, 01777, "private file",
                 false},
        LinkCase{"TheOperatorsOwnLinkInAStickyDirectory", "operator", 0, nullptr, 01777,
                 "private file", true},
        // Only its owner writes the directory: its links are its owner's choice.
        LinkCase{"AnothersLinkInADirectoryOnlyItsOwnerWrites", "another", 0, nullptr, 0755,
                 "private file", true},
        LinkCase{"AnothersLinkInTheOperatorsOwnDirectory", "another", 65534, nullptr, 0755,
                 "private file", true}),
    testing::ByCaseName());

// A link of the operator's own may lead on to a link that someone else put
// in a directory open to all: that one is refused and named.
TEST(LinkChain, EveryLinkOnTheWayIsChecked) {
  if (!testing::isRoot()) GTEST_SKIP() << "links of other users need root to make";
  const testing::Account op = testing::nobody();
  ScratchDirectory scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  for (const char* name : {"mine", "show", "tmp"}) fs::create_directory(scratch.path() / name);
  scratch.write("mine/private.txt", "kept\n");
  const fs::path target = scratch.path() / "mine/private.txt";
  ASSERT_EQ(::chown(target.c_str(), op.uid, op.gid), 0);
  ASSERT_EQ(::chown((scratch.path() / "mine").c_str(), op.uid, op.gid), 0);
  ASSERT_EQ(::chown((scratch.path() / "show").c_str(), op.uid, op.gid), 0);
  ASSERT_EQ(::chmod((scratch.path() / "tmp").c_str(), 01777), 0);
  const fs::path hop = scratch.path() / "tmp/speed";
  fs::create_symlink(target, hop);
  ASSERT_EQ(::lchown(hop.c_str(), kAnotherUser, kAnotherUser), 0);
  // The operator's link, relative, through the shared directory.
  const fs::path link = scratch.path() / "show/speed.qz4";
  fs::create_symlink("../tmp/./speed", link);
  ASSERT_EQ(::lchown(link.c_str(), op.uid, op.gid), 0);

  EXPECT_EQ(testing::asUnprivileged([&] { return saveOutcome(link, "1045"); }),
            std::string(message::kPathFileAccess) + " @ " + fs::canonical(scratch.path()).string() +
                "/tmp/speed");
  EXPECT_EQ(contentOf(target), "kept\n");
}

}  // namespace
}  // namespace garland
