// ShowLock: one garland per show. An advisory lock (flock) on each file the
// program writes, the show and the speed, on the file itself: whatever
// names lead to it (symbolic links, hard links, other directories), a second
// garland that would write it finds it taken and is told which process
// holds it. The times file is only read and locks nothing; neither does a
// name that leads to no regular file (a device, a FIFO, nothing at all),
// which no save writes.
//
// A save that replaces a file by a rename locks the new file before it
// takes the name (lockedCopy, then replacedBy), so the name never leads to
// an unlocked file of a running garland; an in-place save keeps the file
// and its lock. Before each save the file the name leads to now is checked
// against the one held (mayWrite): a name that others re-pointed to a file
// another garland holds is not written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace garland {

class ShowLock {
 public:
  enum class State {
    kHeld,         // this process has the show's files to itself
    kBusy,         // another process holds one of them
    kUnavailable,  // one of them cannot be locked at all
  };

  // Locks the written data files of `directory`. `locks` is the kernel's
  // table of file locks, searched for the holder.
  explicit ShowLock(const std::filesystem::path& directory,
                    std::filesystem::path locks = "/proc/locks");
  // The same for the files `files` (by their names as the saves give them).
  explicit ShowLock(const std::vector<std::filesystem::path>& files,
                    std::filesystem::path locks = "/proc/locks");
  ~ShowLock();
  ShowLock(const ShowLock&) = delete;
  ShowLock& operator=(const ShowLock&) = delete;

  // Held when every file that can be locked is (also when none can).
  State state() const { return state_; }
  // While busy: the process that holds the file, where the lock table tells it.
  std::optional<pid_t> holder() const { return holder_; }
  // While not held: what to tell the operator, such as "another garland is
  // already running in /home/x/show (process 1234)", naming the directory
  // that really holds the file; or "cannot lock the file /home/x/show/data_1.qz4:
  // No locks available".
  std::string message() const;

  // Before a save of `file` to the regular file `real` (`info` from its
  // lstat): true when it is the file held for that name, or another one
  // that no other garland holds (held from now on in place of the old);
  // false when another garland holds it.
  bool mayWrite(const std::filesystem::path& file, const std::filesystem::path& real,
                const struct stat& info);
  // A descriptor of the new, still nameless file `fd` with the lock on it,
  // for replacedBy once the file has taken the name; -1 when it cannot be
  // locked.
  static int lockedCopy(int fd);
  // The save of `file` put the file behind `locked` (from lockedCopy) in
  // place of the old one: held from now on, and the old one let go.
  void replacedBy(const std::filesystem::path& file, int locked);

 private:
  struct Held {
    std::string name;  // the data file's name ("data_1.qz4")
    dev_t device;
    ino_t inode;
    int fd;
  };
  void take(const std::filesystem::path& file);
  Held* heldFor(const std::filesystem::path& file);
  int sharedLock(const struct stat& info) const;
  void hold(const std::filesystem::path& file, int fd, const struct stat& info);

  std::filesystem::path locks_;
  std::vector<Held> held_;
  State state_ = State::kHeld;
  std::string place_;  // while not held: the directory or file named
  int error_ = 0;      // while unavailable: why
  std::optional<pid_t> holder_;
};

}  // namespace garland
