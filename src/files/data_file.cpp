#include "files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "core/fatal_error.h"
#include "core/number_text.h"

namespace garland {

namespace {

constexpr char kSpace = ' ';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kEndOfFile = 26;  // Ctrl-Z

std::string_view cutAtEndOfFile(std::string_view bytes) {
  const auto end = bytes.find(kEndOfFile);
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// Leading spaces, tabs and line feeds and trailing spaces go.
void trimItem(std::string& item) {
  const auto first = item.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    item.clear();
    return;
  }
  const auto last = item.find_last_not_of(kSpace);
  item = item.substr(first, last - first + 1);
}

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

// A new, empty file beside `target`, created with the default permissions.
// Returns its descriptor, or -1 with errno set.
int createTemporary(const std::filesystem::path& target, std::string& path) {
  std::random_device random;
  const auto directory = target.parent_path();
  const std::string stem = "." + target.filename().string() + ".";
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    path = (directory / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

ItemReader::ItemReader(std::string_view bytes) : bytes_(cutAtEndOfFile(bytes)) {}

std::string ItemReader::readText() {
  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ >= bytes_.size()) raiseFatal(message::kInputPastEnd);

  std::string item;
  // An item never outgrows the rest of the file.
  item.reserve(bytes_.size() - pos_);
  if (bytes_[pos_] == kQuote) {
    ++pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != kQuote) {
      const char c = bytes_[pos_++];
      if (c == kLf && (pos_ < 2 || bytes_[pos_ - 2] != kCr)) {
        // A lone line feed is dropped, and a carriage return right after it.
        if (pos_ < bytes_.size() && bytes_[pos_] == kCr) ++pos_;
        continue;
      }
      item += c;
    }
    if (pos_ < bytes_.size()) ++pos_;  // the closing quote
    while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == kComma) {
      ++pos_;
    } else if (pos_ + 1 < bytes_.size() && bytes_[pos_] == kCr && bytes_[pos_ + 1] == kLf) {
      pos_ += 2;
    }
    return item;
  }

  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_++];
    if (c == kComma) break;
    if (c == kCr) {
      if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
      break;
    }
    if (c == kLf) {
      // Here a line feed never follows a carriage return (that one would have
      // ended the item): it is no line end and is dropped, and so is a
      // carriage return right after it.
      if (pos_ < bytes_.size() && bytes_[pos_] == kCr) ++pos_;
      continue;
    }
    item += c;
  }
  trimItem(item);
  return item;
}

float ItemReader::readNumber() {
  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ >= bytes_.size()) raiseFatal(message::kInputPastEnd);

  // A lone line feed, and a carriage return right after it, stay in the item:
  // numberValue skips them like blanks.
  const std::size_t start = pos_;
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (c == kComma || c == kSpace) break;
    if (c == kCr && !(pos_ > start && bytes_[pos_ - 1] == kLf)) break;
    ++pos_;
  }
  const std::string_view item = bytes_.substr(start, pos_ - start);

  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == kComma) {
    ++pos_;
  } else if (pos_ < bytes_.size() && bytes_[pos_] == kCr) {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
  }
  return static_cast<float>(numberValue(item));
}

namespace DataFile {

std::string readAll(const std::filesystem::path& file) {
  FileHandle in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) raiseFileError(errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) raiseFileError(errno);
  if (S_ISDIR(info.st_mode)) raiseFileError(EISDIR);

  // Room for the whole file at once: no regrowth, no second copy of a large show.
  std::string bytes;
  if (S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      raiseFileError(errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (const int err = in.close(); err != 0) raiseFileError(err);
  return bytes;
}

void writeLine(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path target = saveTarget(file);

  // The target must be writable as it stands (a read-only file or a
  // directory in its place fails here, before anything is written); a
  // missing target is created.
  bool existed = false;
  mode_t mode = 0;
  {
    FileHandle probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (probe.get() >= 0) {
      struct stat info {};
      if (::fstat(probe.get(), &info) != 0) raiseFileError(errno);
      existed = true;
      mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
      raiseFileError(errno);
    }
  }

  std::string temporaryPath;
  FileHandle out(createTemporary(target, temporaryPath));
  if (out.get() < 0) raiseFileError(errno);
  TemporaryFile temporary(temporaryPath);

  if (existed && ::fchmod(out.get(), mode) != 0) raiseFileError(errno);
  std::string line(text);
  line += "\r\n";
  if (const int err = writeAll(out.get(), line); err != 0) raiseFileError(err);
  if (::fsync(out.get()) != 0) raiseFileError(errno);
  if (const int err = out.close(); err != 0) raiseFileError(err);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) raiseFileError(errno);
  temporary.release();

  // Make the rename itself durable. Some file systems cannot sync a
  // directory (EINVAL); the new content is in place either way.
  auto directory = target.parent_path();
  if (directory.empty()) directory = ".";
  FileHandle dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) raiseFileError(errno);
}

void raiseFileError(int errnum, std::source_location where) {
  switch (errnum) {
    case ENOENT:
      raiseFatal(message::kFileNotFound, where);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENOTDIR:
      raiseFatal(message::kPathFileAccess, where);
    case ENOSPC:
    case EDQUOT:
      raiseFatal(message::kDiskFull, where);
    case EIO:
      raiseFatal("Device I/O error", where);
    default:
      raiseFatal(std::error_code(errnum, std::generic_category()).message(), where);
  }
}

}  // namespace DataFile

}  // namespace garland
