#include "files/posix_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace garland::posix {

namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetterCount = sizeof kNameLetters - 1;
constexpr std::size_t kUniqueLength = 6;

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

int FileHandle::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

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

int createTemporary(const std::filesystem::path& directory, std::string_view name,
                    std::string& path) {
  std::random_device random;
  const std::string stem = temporaryStem(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string unique = stem;
    for (std::size_t i = 0; i < kUniqueLength; ++i)
      unique += kNameLetters[random() % kNameLetterCount];
    path = (directory / unique).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool isTemporaryOf(std::string_view name, std::string_view fileName) {
  const std::string stem = temporaryStem(fileName);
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
  if (::ftruncate(fd, length) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

std::filesystem::path linkTarget(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    auto resolved = std::filesystem::canonical(file, ec);
    if (!ec) return resolved;
  }
  return file;
}

}  // namespace garland::posix
