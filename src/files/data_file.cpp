#include "files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "core/fatal_error.h"

namespace garland {

namespace {

// Closes a file descriptor on every way out.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  // Closes now and returns the errno of a failed close (0 when it worked).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Removes the temporary file of a save unless the save got as far as the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;
constexpr std::size_t kUniqueLength = 6;

// Writes all of `bytes`; the errno of the failure, 0 when everything went out.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes `text` and CR LF: the file's one line, without a copy of a show
// that may be large.
int writeLineTo(int fd, std::string_view text) {
  if (const int err = writeAll(fd, text); err != 0) return err;
  return writeAll(fd, "\r\n");
}

// Room for `needed` bytes (at most kLargestFile): grows as appending would,
// but never to more than the largest file needs.
void makeRoom(std::string& bytes, std::size_t needed) {
  if (needed <= bytes.capacity()) return;
  std::string larger;
  larger.reserve(std::max(needed, std::min(2 * bytes.capacity(), DataFile::kLargestFile)));
  larger.append(bytes);
  bytes.swap(larger);
}

// The file a save replaces: the target itself, or what a symbolic link
// names, so that a link stays a link.
std::filesystem::path saveTarget(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    auto resolved = std::filesystem::canonical(file, ec);
    if (!ec) return resolved;
  }
  return file;
}

std::filesystem::path directoryOf(const std::filesystem::path& file) {
  auto directory = file.parent_path();
  return directory.empty() ? std::filesystem::path(".") : directory;
}

std::string temporaryStem(std::string_view fileName) {
  std::string stem = ".";
  stem += fileName;
  stem += '.';
  return stem;
}

// A new, empty file beside `target`, created with the default permissions.
// Returns its descriptor, or -1 with errno set.
int createTemporary(const std::filesystem::path& target, std::string& path) {
  std::random_device random;
  const auto directory = target.parent_path();
  const std::string stem = temporaryStem(target.filename().string());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (std::size_t i = 0; i < kUniqueLength; ++i)
      name += kNameLetters[random() % kNameLetterCount];
    path = (directory / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The errors by which a directory refuses this process a new name in it
// (no write permission, or a sticky directory and someone else's file).
bool refusedByDirectory(int errnum) {
  return errnum == EACCES || errnum == EPERM;
}

// Gives the new file `fd` the owner, group and mode of the old one; false
// when this process may not.
bool takeOver(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  const mode_t mode = old.st_mode & 07777;
  if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0) return false;
  // fchmod drops a set-group-ID bit silently where the group is not ours.
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == mode;
}

// Makes a rename in the directory of `target` durable. Some file systems
// cannot sync a directory (EINVAL); the new content is in place either way.
void syncDirectory(const std::filesystem::path& target, const std::filesystem::path& file) {
  FileHandle dir(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) {
    DataFile::raiseFileError(errno, file);
  }
}

// Puts the line `text` (and CR LF) in place of `target` through a temporary
// file and a rename.
// `old` is the file being replaced (null when there is none): when the
// directory or the file's owner, group or mode stand in the way of a new
// file that is the same file, nothing is changed and the result is false.
bool replaceByRename(const std::filesystem::path& target, std::string_view text,
                     const struct stat* old, const std::filesystem::path& file) {
  std::string temporaryPath;
  FileHandle out(createTemporary(target, temporaryPath));
  if (out.get() < 0) {
    if (old != nullptr && refusedByDirectory(errno)) return false;
    DataFile::raiseFileError(errno, file);
  }
  TemporaryFile temporary(temporaryPath);
  if (old != nullptr && !takeOver(out.get(), *old)) return false;
  if (const int err = writeLineTo(out.get(), text); err != 0) DataFile::raiseFileError(err, file);
  if (::fsync(out.get()) != 0) DataFile::raiseFileError(errno, file);
  if (const int err = out.close(); err != 0) DataFile::raiseFileError(err, file);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    if (old != nullptr && refusedByDirectory(errno)) return false;
    DataFile::raiseFileError(errno, file);
  }
  temporary.release();
  syncDirectory(target, file);
  return true;
}

// Rewrites the open file `fd` with the line `text` (and CR LF): same inode,
// so owner, group, mode and every hard link stay as they are.
void rewriteInPlace(FileHandle& fd, std::string_view text, const std::filesystem::path& file) {
  if (const int err = writeLineTo(fd.get(), text); err != 0) DataFile::raiseFileError(err, file);
  if (::ftruncate(fd.get(), static_cast<off_t>(text.size() + 2)) != 0) {
    DataFile::raiseFileError(errno, file);
  }
  if (::fsync(fd.get()) != 0) DataFile::raiseFileError(errno, file);
  if (const int err = fd.close(); err != 0) DataFile::raiseFileError(err, file);
}

}  // namespace

namespace DataFile {

std::string readAll(const std::filesystem::path& file) {
  FileHandle in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) raiseFileError(errno, file);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) raiseFileError(errno, file);
  if (S_ISDIR(info.st_mode)) raiseFileError(EISDIR, file);

  // A file of known size gets its room at once: no regrowth, no second copy
  // of a large show. Anything else grows in steps up to the bound.
  std::string bytes;
  try {
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      if (static_cast<std::uintmax_t>(info.st_size) > kLargestFile) {
        raiseFatal(message::kOutOfMemory, file);
      }
      bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        raiseFileError(errno, file);
      }
      if (n == 0) break;
      const auto count = static_cast<std::size_t>(n);
      if (count > kLargestFile - bytes.size()) raiseFatal(message::kOutOfMemory, file);
      makeRoom(bytes, bytes.size() + count);
      bytes.append(buffer, count);
    }
  } catch (const std::bad_alloc&) {
    // Less memory than the file needs: the same error as a file too large.
    raiseFatal(message::kOutOfMemory, file);
  }
  if (const int err = in.close(); err != 0) raiseFileError(err, file);
  return bytes;
}

void writeLine(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path target = saveTarget(file);

  // The target must be writable as it stands (a read-only file or a
  // directory in its place fails here, before anything is written); a
  // missing target is created.
  FileHandle existing(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (existing.get() < 0) {
    if (errno != ENOENT) raiseFileError(errno, file);
    replaceByRename(target, text, nullptr, file);
    return;
  }
  struct stat info {};
  if (::fstat(existing.get(), &info) != 0) raiseFileError(errno, file);
  if (info.st_nlink <= 1 || !S_ISREG(info.st_mode)) {
    if (replaceByRename(target, text, &info, file)) return;
  }
  rewriteInPlace(existing, text, file);
}

bool isTemporaryOf(std::string_view name, std::string_view fileName) {
  const std::string stem = temporaryStem(fileName);
  if (name.size() != stem.size() + kUniqueLength || !name.starts_with(stem)) return false;
  const std::string_view letters(kNameLetters, kNameLetterCount);
  return name.substr(stem.size()).find_first_not_of(letters) == std::string_view::npos;
}

void removeTemporariesOf(const std::filesystem::path& directory, std::string_view fileName) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!isTemporaryOf(path.filename().string(), fileName)) continue;
    std::error_code statusError;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, statusError))) {
      continue;
    }
    ::unlink(path.c_str());
  }
}

void raiseFileError(int errnum, const std::filesystem::path& file, std::source_location where) {
  switch (errnum) {
    case ENOENT:
      raiseFatal(message::kFileNotFound, file, where);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENOTDIR:
      raiseFatal(message::kPathFileAccess, file, where);
    case ENOSPC:
    case EDQUOT:
      raiseFatal(message::kDiskFull, file, where);
    case ENOMEM:
      raiseFatal(message::kOutOfMemory, file, where);
    case EIO:
      raiseFatal("Device I/O error", file, where);
    default:
      raiseFatal(std::error_code(errnum, std::generic_category()).message(), file, where);
  }
}

}  // namespace DataFile

}  // namespace garland
