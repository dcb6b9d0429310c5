// One garland per data directory: the lock on the directory itself, the
// second taker told that it is busy and by whom, and the holder read from
// the kernel's lock table.
#include "platform/process/directory_lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/directory_name.h"
#include "support/fakes.h"

namespace garland {
namespace {

using testing::ScratchDirectory;

TEST(FlockHolder, FindsTheHolderOfTheFileAmongTheLocks) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 700 08:01:4242 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 800 08:02:4242 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 900 fd:1a:4242 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 901 fd:1a:4242 0 EOF\n"
      "4: OFDLCK ADVISORY  READ  -1 fd:1a:99 0 EOF\n";
  EXPECT_EQ(flockHolder(locks, 0xfd, 0x1a, 4242), 900);
  EXPECT_EQ(flockHolder(locks, 8, 2, 4242), 800);
  // A POSIX lock is another kind of lock; a waiter holds nothing.
  EXPECT_EQ(flockHolder(locks, 8, 1, 4242), std::nullopt);
  EXPECT_EQ(flockHolder(locks, 0xfd, 0x1a, 424), std::nullopt);
  EXPECT_EQ(flockHolder("", 8, 1, 1), std::nullopt);
  EXPECT_EQ(flockHolder("5: FLOCK ADVISORY WRITE 0 08:01:7 0 EOF\n", 8, 1, 7), std::nullopt);
  EXPECT_EQ(flockHolder("garbage\n6: FLOCK\n", 8, 1, 7), std::nullopt);
}

TEST(DirectoryLock, TheSecondTakerFindsTheDirectoryBusyAndNamesTheHolder) {
  ScratchDirectory dir;
  const DirectoryLock first(dir.path());
  ASSERT_EQ(first.state(), DirectoryLock::State::kHeld);

  // Another open of the directory is another taker, also in this process.
  const DirectoryLock second(dir.path());
  EXPECT_EQ(second.state(), DirectoryLock::State::kBusy);
  EXPECT_EQ(second.holder(), ::getpid());
  EXPECT_EQ(second.busyMessage(), "another garland is already running in " + dir.path().string() +
                                      " (process " + std::to_string(::getpid()) + ")");
  // No file was added to the directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DirectoryLock, WithoutTheHolderInTheLockTableTheMessageHasNoProcess) {
  ScratchDirectory dir;
  dir.write("locks", "1: FLOCK  ADVISORY  WRITE 77 00:00:1 0 EOF\n");
  const DirectoryLock first(dir.path());
  const DirectoryLock second(dir.path(), dir.path() / "locks");
  EXPECT_EQ(second.state(), DirectoryLock::State::kBusy);
  EXPECT_EQ(second.holder(), std::nullopt);
  EXPECT_EQ(second.busyMessage(), "another garland is already running in " + dir.path().string());
}

TEST(DirectoryLock, TheLockGoesWithItsHolder) {
  ScratchDirectory dir;
  {
    const DirectoryLock first(dir.path());
    ASSERT_EQ(first.state(), DirectoryLock::State::kHeld);
  }
  const DirectoryLock next(dir.path());
  EXPECT_EQ(next.state(), DirectoryLock::State::kHeld);
}

TEST(DirectoryLock, ADirectoryThatCannotBeOpenedIsNotBusy) {
  ScratchDirectory dir;
  dir.write("plain", "x");
  EXPECT_EQ(DirectoryLock(dir.path() / "missing").state(), DirectoryLock::State::kUnavailable);
  EXPECT_EQ(DirectoryLock(dir.path() / "plain").state(), DirectoryLock::State::kUnavailable);
}

TEST(DirectoryLock, TheMessageNamesTheDirectoryAbsolutely) {
  ScratchDirectory dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const DirectoryLock first(".");
  const DirectoryLock second("./");
  std::filesystem::current_path(previous);
  EXPECT_EQ(second.state(), DirectoryLock::State::kBusy);
  EXPECT_EQ(second.busyMessage().rfind(
                "another garland is already running in " + dir.path().string() + " (process ", 0),
            0u)
      << second.busyMessage();
}

// The data directory and every directory its files link into are locked
// together: a second show whose files lead into the first's directory is
// turned away, named by that directory.
TEST(DirectoryLocks, AShowReachedThroughAnotherDirectoryIsBusyThere) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.path() / "first");
  std::filesystem::create_directory(dir.path() / "second");
  const DirectoryLocks first({dir.path() / "first"});
  ASSERT_EQ(first.state(), DirectoryLock::State::kHeld);
  EXPECT_EQ(first.message(), "");

  const DirectoryLocks second({dir.path() / "second", dir.path() / "first"});
  EXPECT_EQ(second.state(), DirectoryLock::State::kBusy);
  EXPECT_EQ(second.message(), "another garland is already running in " +
                                  (dir.path() / "first").string() + " (process " +
                                  std::to_string(::getpid()) + ")");
}

TEST(DirectoryLocks, ADirectoryThatCannotBeLockedIsSaidWithItsReason) {
  ScratchDirectory dir;
  dir.write("plain", "x");
  const DirectoryLocks locks({dir.path(), dir.path() / "plain"});
  EXPECT_EQ(locks.state(), DirectoryLock::State::kUnavailable);
  EXPECT_EQ(locks.message(),
            "cannot lock the directory " + (dir.path() / "plain").string() + ": Not a directory");
}

}  // namespace
}  // namespace garland
