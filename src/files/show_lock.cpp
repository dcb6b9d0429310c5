#include "files/show_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/directory_name.h"
#include "core/lock_table.h"
#include "core/printable.h"
#include "files/fragment_table.h"
#include "files/posix_file.h"
#include "files/settings.h"

namespace garland {

namespace {

// How often a name that changes while it is locked is looked at again.
constexpr int kTries = 8;

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockNow(int fd) {
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

enum class Outcome { kHeld, kBusy, kUnavailable, kNothing, kChanged };

struct Locked {
  Outcome outcome;
  int fd = -1;    // while held
  int error = 0;  // while unavailable
  struct stat info {};
};

// Opens and locks the regular file `path` that an lstat found as `info`.
// A file that cannot be opened is not locked: reading it fails as well and
// says why. Devices and FIFOs are never opened.
Locked lockFile(const std::filesystem::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || posix::onKernelFileSystem(path)) return {Outcome::kNothing};
  posix::FileHandle fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return {Outcome::kNothing};
  Locked locked{Outcome::kHeld};
  if (::fstat(fd.get(), &locked.info) != 0 || !S_ISREG(locked.info.st_mode) ||
      !sameFile(locked.info, info)) {
    return {Outcome::kChanged};
  }
  if (posix::onKernelFileSystem(fd.get())) return {Outcome::kNothing};
  if (const int err = lockNow(fd.get()); err != 0) {
    locked.outcome = err == EWOULDBLOCK ? Outcome::kBusy : Outcome::kUnavailable;
    locked.error = err;
    return locked;
  }
  locked.fd = fd.release();
  return locked;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ShowLock::ShowLock(const std::filesystem::path& directory, std::filesystem::path locks)
    : ShowLock(std::vector<std::filesystem::path>{directory / FragmentTable::kFileName,
                                                  directory / Settings::kFileName},
               std::move(locks)) {}

ShowLock::ShowLock(const std::vector<std::filesystem::path>& files, std::filesystem::path locks)
    : locks_(std::move(locks)) {
  for (const std::filesystem::path& file : files) {
    take(file);
    if (state_ != State::kHeld) break;
  }
}

ShowLock::~ShowLock() {
  for (const Held& held : held_) ::close(held.fd);
}

void ShowLock::take(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const posix::RealFile real = posix::realFile(file);
    if (real.error != 0 || !S_ISREG(real.info.st_mode)) return;
    if (const int shared = sharedLock(real.info); shared >= 0) {
      hold(file, shared, real.info);
      return;
    }
    Locked locked = lockFile(real.path, real.info);
    switch (locked.outcome) {
      case Outcome::kNothing:
        return;
      case Outcome::kChanged:
        continue;
      case Outcome::kBusy:
        state_ = State::kBusy;
        place_ = printable(directoryName(posix::directoryOf(real.path)));
        holder_ = flockHolder(readText(locks_), ::major(locked.info.st_dev),
                              ::minor(locked.info.st_dev), locked.info.st_ino);
        return;
      case Outcome::kUnavailable:
        state_ = State::kUnavailable;
        place_ = printable(std::filesystem::absolute(real.path).lexically_normal().string());
        error_ = locked.error;
        return;
      case Outcome::kHeld:
        break;
    }
    // The name may have been given to another file meanwhile (a save of
    // another garland renames its new file over it): only a lock on the
    // file the name still leads to counts.
    const posix::RealFile now = posix::realFile(file);
    if (now.error == 0 && sameFile(now.info, locked.info)) {
      hold(file, locked.fd, locked.info);
      return;
    }
    ::close(locked.fd);
  }
  state_ = State::kUnavailable;
  place_ = printable(std::filesystem::absolute(file).lexically_normal().string());
  error_ = EBUSY;
}

ShowLock::Held* ShowLock::heldFor(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  for (Held& held : held_)
    if (held.name == name) return &held;
  return nullptr;
}

int ShowLock::sharedLock(const struct stat& info) const {
  // Two names of one show that lead to one file share its lock: a second
  // lock of this process's own would find the first in its way.
  for (const Held& held : held_)
    if (held.device == info.st_dev && held.inode == info.st_ino)
      return ::fcntl(held.fd, F_DUPFD_CLOEXEC, 0);
  return -1;
}

void ShowLock::hold(const std::filesystem::path& file, int fd, const struct stat& info) {
  if (Held* held = heldFor(file)) {
    ::close(held->fd);
    held->device = info.st_dev;
    held->inode = info.st_ino;
    held->fd = fd;
    return;
  }
  held_.push_back({file.filename().string(), info.st_dev, info.st_ino, fd});
}

std::string ShowLock::message() const {
  switch (state_) {
    case State::kHeld:
      return {};
    case State::kBusy: {
      std::string text = "another garland is already running in " + place_;
      if (holder_) text += " (process " + std::to_string(*holder_) + ")";
      return text;
    }
    case State::kUnavailable:
      break;
  }
  return "cannot lock the file " + place_ + ": " + std::generic_category().message(error_);
}

bool ShowLock::mayWrite(const std::filesystem::path& file, const std::filesystem::path& real,
                        const struct stat& info) {
  if (const Held* held = heldFor(file);
      held != nullptr && held->device == info.st_dev && held->inode == info.st_ino) {
    return true;
  }
  if (const int shared = sharedLock(info); shared >= 0) {
    hold(file, shared, info);
    return true;
  }
  const Locked locked = lockFile(real, info);
  if (locked.outcome == Outcome::kHeld) hold(file, locked.fd, locked.info);
  // A file that cannot be locked at all is written as at the start: only
  // another garland's lock stands in the way.
  return locked.outcome != Outcome::kBusy;
}

int ShowLock::lockedCopy(int fd) {
  if (lockNow(fd) != 0) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void ShowLock::replacedBy(const std::filesystem::path& file, int locked) {
  struct stat info {};
  if (locked < 0) return;
  if (::fstat(locked, &info) != 0) {
    ::close(locked);
    return;
  }
  hold(file, locked, info);
}

}  // namespace garland
