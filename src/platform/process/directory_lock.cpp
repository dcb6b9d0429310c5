/*
 * Takes an exclusive flock on a directory without waiting, and keeps it for as long as the
 * descriptor stays open. When someone else has the lock, the directory's device and inode numbers
 * are looked up in the kernel's lock table to find the holder's process id for the message. The
 * outcome is settled in the constructor, and state() and the messages only report it.
 * DirectoryLocks repeats this over a list and stops at the first directory it cannot get.
 */
#include "platform/process/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/directory_name.h"
#include "core/printable.h"

namespace garland {

namespace {

// The returned views point into the text behind `line`, which must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(start, end - start));
    pos = end;
  }
  return out;
}

template <typename T>
bool parseWhole(std::string_view text, T& value, int base) {
  // from_chars stops quietly at the first character that does not fit, so the end is compared too:
  // "12x" is refused rather than read as 12.
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, base);
  return error == std::errc() && end == last && !text.empty();
}

// "MAJOR:MINOR:INODE", the device numbers in hexadecimal, the inode in decimal.
bool sameFile(std::string_view id, unsigned major, unsigned minor, unsigned long inode) {
  // For example, "08:01:5678" matches major 8, minor 1, inode 5678. With no first colon, `second`
  // becomes npos as well, so one test covers both.
  const std::size_t first = id.find(':');
  const std::size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned fileMajor = 0;
  unsigned fileMinor = 0;
  unsigned long fileInode = 0;
  return parseWhole(id.substr(0, first), fileMajor, 16) &&
         parseWhole(id.substr(first + 1, second - first - 1), fileMinor, 16) &&
         parseWhole(id.substr(second + 1), fileInode, 10) && fileMajor == major &&
         fileMinor == minor && fileInode == inode;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::optional<pid_t> flockHolder(std::string_view locks, unsigned major, unsigned minor,
                                 unsigned long inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has
  // "->" after the number and holds nothing.
  while (!locks.empty()) {
    const std::size_t end = locks.find('\n');
    const std::string_view line = locks.substr(0, end);
    locks.remove_prefix(end == std::string_view::npos ? locks.size() : end + 1);
    const std::vector<std::string_view> w = words(line);
    // On a waiter's line "->" is the second word and pushes FLOCK to the third, so this test skips
    // it too.
    if (w.size() < 6 || w[1] != "FLOCK") continue;
    pid_t pid = 0;
    if (!parseWhole(w[4], pid, 10) || pid <= 0) continue;
    if (sameFile(w[5], major, minor, inode)) return pid;
  }
  return std::nullopt;
}

DirectoryLock::DirectoryLock(const std::filesystem::path& directory,
                             const std::filesystem::path& locks)
    : directoryName_(printable(directoryName(directory))) {
  // An empty path means the current directory. O_CLOEXEC matters because a program started by exec
  // would otherwise inherit the descriptor and could keep the lock alive after this process ends.
  fd_ = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
    return;
  }
  // Saved at once, since the calls below may overwrite errno.
  error_ = errno;
  if (errno == EWOULDBLOCK) {
    state_ = State::kBusy;
    struct stat info {};
    if (::fstat(fd_, &info) == 0) {
      // The holder may stay empty, for instance when it let go before the table was read; the busy
      // message then leaves out the process number.
      holder_ =
          flockHolder(readText(locks), ::major(info.st_dev), ::minor(info.st_dev), info.st_ino);
    }
  }
  ::close(fd_);
  // Keeps the destructor from closing this number again, when it might already belong to another
  // open file.
  fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string DirectoryLock::busyMessage() const {
  std::string text = "another garland is already running in " + directoryName_;
  if (holder_) text += " (process " + std::to_string(*holder_) + ")";
  return text;
}

std::string DirectoryLock::message() const {
  if (state_ == State::kBusy) return busyMessage();
  return "cannot lock the directory " + directoryName_ + ": " +
         std::generic_category().message(error_);
}

DirectoryLocks::DirectoryLocks(const std::vector<std::filesystem::path>& directories,
                               const std::filesystem::path& locks) {
  // The directories must be distinct: each lock opens its own descriptor, and flock makes two such
  // opens conflict even within one process, so a repeated directory would come out busy.
  for (const std::filesystem::path& directory : directories) {
    locks_.push_back(std::make_unique<DirectoryLock>(directory, locks));
    if (locks_.back()->state() != DirectoryLock::State::kHeld) break;
  }
}

DirectoryLock::State DirectoryLocks::state() const {
  for (const auto& lock : locks_)
    if (lock->state() != DirectoryLock::State::kHeld) return lock->state();
  // An empty list counts as unavailable, not held, and message() is then empty.
  return locks_.empty() ? DirectoryLock::State::kUnavailable : DirectoryLock::State::kHeld;
}

std::string DirectoryLocks::message() const {
  for (const auto& lock : locks_)
    if (lock->state() != DirectoryLock::State::kHeld) return lock->message();
  return {};
}

}  // namespace garland
