/*
 * Small wrappers over Linux file calls that report failure as an errno value instead of throwing
 * one for it. A descriptor and a temporary file's name each sit in an object whose destructor
 * cleans up unless the caller has released it. An in-place rewrite runs in two steps: claimRoom
 * first, while the old content is intact, then rewriteWith, which overwrites through writeAll,
 * cuts and syncs. Separately, realFile walks a name link by link and records each link it follows,
 * while linkTarget gives just the end of the way.
 */
#include "files/posix_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <random>
#include <system_error>

namespace garland::posix {

namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Without the terminating NUL: 26 + 26 + 10 = 62 letters.
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;
constexpr std::size_t kUniqueLength = 6;

// Shared by createTemporary and isTemporaryOf so that both agree on the form: "show" gives
// ".show.".
std::string temporaryStem(std::string_view fileName) {
  std::string stem = ".";
  stem += fileName;
  stem += '.';
  return stem;
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileHandle::close() {
  const int fd = fd_;
  // Cleared even when the close fails, so the destructor cannot close the same number again after
  // another open has been given it.
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

int writeAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes; the rest goes out on the next round.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No errno comes with a write of nothing, and trying again could loop forever.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int createTemporary(const std::filesystem::path& directory, std::string_view name,
                    std::string& path) {
  std::random_device random;
  const std::string stem = temporaryStem(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string unique = stem;
    for (std::size_t i = 0; i < kUniqueLength; ++i)
      unique += kNameLetters[random() % kNameLetterCount];
    path = (directory / unique).string();
    // O_EXCL makes the kernel refuse a name already there, a link included, so no existing file is
    // ever opened here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name collision is worth another draw; any other error would meet the next name too.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool isTemporaryOf(std::string_view name, std::string_view fileName) {
  const std::string stem = temporaryStem(fileName);
  // For "show" the stem has 6 characters, so only names of exactly 12 go on to the letter check.
  if (name.size() != stem.size() + kUniqueLength || !name.starts_with(stem)) return false;
  const std::string_view letters(kNameLetters, kNameLetterCount);
  return name.substr(stem.size()).find_first_not_of(letters) == std::string_view::npos;
}

std::filesystem::path directoryOf(const std::filesystem::path& file) {
  auto directory = file.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

int syncDirectory(const std::filesystem::path& directory) {
  const FileHandle dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A directory that cannot be opened for reading is synced with its file
  // system by the kernel in its own time; some cannot sync at all (EINVAL).
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

int claimRoom(int fd, long long oldSize, long long newSize) {
  // The file-size limit refuses every byte written past it, also where the
  // file is longer already: a rewrite from the first byte would stop there,
  // half new and half old.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<unsigned long long>(newSize) > limit.rlim_cur)
    return EFBIG;
  if (newSize <= oldSize) return 0;
  // Returns the error instead of setting errno. On success a file of 10 bytes claimed for 30 is
  // already 30 long, its tail reading as zeros until the rewrite.
  const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(newSize));
  if (err != 0) {
    // What the file may have grown by (an emulated claim writes blocks) goes again.
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(oldSize));
  }
  return err;
}

int rewriteWith(int fd, std::initializer_list<std::string_view> parts) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  off_t length = 0;
  for (const std::string_view part : parts) {
    if (const int err = writeAll(fd, part); err != 0) return err;
    length += static_cast<off_t>(part.size());
  }
  // Cut only after the new bytes are in: 80 written over 100 leave 20 old ones at the end, which
  // go here.
  if (::ftruncate(fd, length) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

namespace {

bool isKernelFileSystem(const struct statfs& info) {
  // The type of f_type varies by architecture; unsigned, a magic number with its top bit set still
  // matches.
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool onKernelFileSystem(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && isKernelFileSystem(info);
}

bool onKernelFileSystem(const std::filesystem::path& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && isKernelFileSystem(info);
}

namespace {

// The kernel's own bound on the links one name may pass through.
constexpr int kMostLinks = 40;

std::string readLink(const std::filesystem::path& link, int& error) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
  // readlink cuts a long text silently, so a completely filled buffer counts as too long.
  if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
    error = n < 0 ? errno : ENAMETOOLONG;
    return {};
  }
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

RealFile realFile(const std::filesystem::path& file) {
  RealFile real;
  real.path = file;
  if (::lstat(file.c_str(), &real.info) != 0) {
    real.error = errno;
    return real;
  }
  if (!S_ISLNK(real.info.st_mode)) return real;

  // Name by name, as the kernel walks it, from the real directory of the
  // name: each link's text takes the place of the link.
  std::error_code ec;
  std::filesystem::path current = std::filesystem::canonical(directoryOf(file), ec);
  if (ec) {
    real.error = ec.value();
    return real;
  }
  // Names still to walk, next one first; current stays free of links throughout, which is why ".."
  // can simply take its parent.
  std::deque<std::filesystem::path> pending{file.filename()};
  int followed = 0;
  while (!pending.empty()) {
    const std::filesystem::path name = pending.front();
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      current = current.parent_path();
      continue;
    }
    const std::filesystem::path next = current / name;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) {
      real.error = errno;
      // The whole way, so that a file created there fails in a missing
      // directory as it should.
      real.path = next;
      for (const std::filesystem::path& rest : pending) real.path /= rest;
      return real;
    }
    if (S_ISLNK(info.st_mode)) {
      // The 41st link ends the walk, so a loop of links cannot run forever.
      if (++followed > kMostLinks) {
        real.error = ELOOP;
        return real;
      }
      struct stat directory {};
      if (::stat(current.c_str(), &directory) != 0) {
        real.error = errno;
        return real;
      }
      real.links.push_back({next, info.st_uid, directory.st_uid, directory.st_mode});
      int error = 0;
      const std::filesystem::path text = readLink(next, error);
      if (error != 0) {
        real.error = error;
        return real;
      }
      // A relative text goes on from the link's own directory, since current has not moved onto
      // the link.
      if (text.is_absolute()) current = "/";
      std::deque<std::filesystem::path> inside;
      for (const std::filesystem::path& part : text.relative_path()) inside.push_back(part);
      // In front of what was pending: with "x" left, a link reading "../b" makes it "..", "b",
      // "x".
      pending.insert(pending.begin(), inside.begin(), inside.end());
      continue;
    }
    // Names left to walk need a directory here, even if the only one left is the empty name after
    // a trailing slash.
    if (!pending.empty() && !S_ISDIR(info.st_mode)) {
      real.error = ENOTDIR;
      return real;
    }
    current = next;
  }
  real.path = current;
  if (::lstat(current.c_str(), &real.info) != 0) real.error = errno;
  return real;
}

std::filesystem::path linkTarget(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    // Fails for a dangling or looping link, and the name then comes back as given.
    auto resolved = std::filesystem::canonical(file, ec);
    if (!ec) return resolved;
  }
  return file;
}

}  // namespace garland::posix
