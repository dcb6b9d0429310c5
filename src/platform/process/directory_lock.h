// DirectoryLock: one garland per data directory. An advisory lock (flock)
// on the directory itself, on a descriptor held for the whole run, so no
// file is added to the directory; a second garland on the same directory
// finds it taken and is told which process holds it. DirectoryLocks takes
// the locks of several directories at once: the data directory and every
// other directory its data files really live in, so one show is edited by
// one garland whatever names lead to it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace garland {

class DirectoryLock {
 public:
  enum class State {
    kHeld,         // this process has the directory to itself
    kBusy,         // another process holds the lock
    kUnavailable,  // the directory cannot be opened or locked at all
  };

  // `locks` is the kernel's table of file locks, searched for the holder.
  explicit DirectoryLock(const std::filesystem::path& directory,
                         const std::filesystem::path& locks = "/proc/locks");
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  State state() const { return state_; }
  // While busy: the process that holds the lock, where the lock table
  // tells it.
  std::optional<pid_t> holder() const { return holder_; }
  // While busy: what to tell the operator, such as "another garland is
  // already running in /home/x/show (process 1234)".
  std::string busyMessage() const;
  // While not held: what to tell the operator, the busy message or, while
  // unavailable, "cannot lock the directory /home/x/show: Permission denied".
  std::string message() const;

 private:
  std::string directoryName_;
  int fd_ = -1;
  State state_ = State::kUnavailable;
  int error_ = 0;  // why the lock is unavailable
  std::optional<pid_t> holder_;
};

class DirectoryLocks {
 public:
  // Locks each of `directories` in turn, up to the first that is not held.
  explicit DirectoryLocks(const std::vector<std::filesystem::path>& directories,
                          const std::filesystem::path& locks = "/proc/locks");

  // Held when every directory is; otherwise the state of the first that is not.
  DirectoryLock::State state() const;
  // While not held: the message of the first directory that is not.
  std::string message() const;

 private:
  std::vector<std::unique_ptr<DirectoryLock>> locks_;
};

// The process that holds a whole-file lock (FLOCK) on the file `inode` of
// device `major`:`minor`, read from the text of /proc/locks.
std::optional<pid_t> flockHolder(std::string_view locks, unsigned major, unsigned minor,
                                 unsigned long inode);

}  // namespace garland
