#include "files/data_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "core/fatal_error.h"
#include "files/held_signals.h"
#include "files/posix_file.h"
#include "files/save_journal.h"
#include "files/show_lock.h"

namespace garland {

namespace {

using posix::FileHandle;
using posix::TemporaryFile;
using posix::writeAll;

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

// The room a large file's bytes will take, faulted in at once before the
// read: one call instead of a page fault per page as the read fills it.
// Only advice: where the system has no such call, the read faults the pages
// in itself. A small file is left to the read.
void mapRoomFor(std::string& bytes, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::size_t kLarge = std::size_t{1} << 20;
  if (size < kLarge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t from = start & ~(kPage - 1);
  const std::uintptr_t to = (start + size) & ~(kPage - 1);
  if (to <= from) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the page-aligned part of the room
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// The errors by which a directory refuses this process a new name in it
// (no write permission, or a sticky directory and someone else's file).
bool refusedByDirectory(int errnum) {
  return errnum == EACCES || errnum == EPERM;
}

// Whether a save may go on through `link`. In a directory that others may
// write, a link is followed only when it is the operator's own or the
// directory owner's: one that someone else put there is not, so that a
// member of a shared directory cannot turn the operator's save onto a file
// of the operator's own (as the kernel's protected_symlinks does in sticky
// directories).
bool mayFollow(const posix::FollowedLink& link) {
  if ((link.directoryMode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return link.owner == ::geteuid() || link.owner == link.directoryOwner;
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

// Puts the line `text` (and CR LF) in place of `target` through a temporary
// file and a rename.
// `old` is the file being replaced (null when there is none): when the
// directory or the file's owner, group or mode stand in the way of a new
// file that is the same file, nothing is changed and the result is false.
// With `lock`, the new file is locked before it takes the name, and held
// from then on.
bool replaceByRename(const std::filesystem::path& target, std::string_view text,
                     const struct stat* old, const std::filesystem::path& file, ShowLock* lock) {
  std::string temporaryPath;
  FileHandle out(posix::createTemporary(posix::directoryOf(target), target.filename().string(),
                                        temporaryPath));
  if (out.get() < 0) {
    if (old != nullptr && refusedByDirectory(errno)) return false;
    DataFile::raiseFileError(errno, file);
  }
  TemporaryFile temporary(temporaryPath);
  if (old != nullptr && !takeOver(out.get(), *old)) return false;
  FileHandle locked(lock != nullptr ? ShowLock::lockedCopy(out.get()) : -1);
  if (const int err = writeLineTo(out.get(), text); err != 0) DataFile::raiseFileError(err, file);
  if (::fsync(out.get()) != 0) DataFile::raiseFileError(errno, file);
  if (const int err = out.close(); err != 0) DataFile::raiseFileError(err, file);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    if (old != nullptr && refusedByDirectory(errno)) return false;
    DataFile::raiseFileError(errno, file);
  }
  temporary.release();
  if (lock != nullptr) lock->replacedBy(file, locked.release());
  if (const int err = posix::syncDirectory(posix::directoryOf(target)); err != 0) {
    DataFile::raiseFileError(err, file);
  }
  return true;
}

// Rewrites the open file `fd` (`old` describes it) with the line `text`
// (and CR LF): same inode, so owner, group, mode and every hard link stay
// as they are. The new content goes to a journal first, where one can be
// written; the room the new content needs is claimed before a single old
// byte is overwritten, so a full disk leaves the old file whole.
void rewriteInPlace(FileHandle& fd, const struct stat& old, const std::filesystem::path& target,
                    std::string_view text, const std::filesystem::path& journals,
                    const std::filesystem::path& file) {
  SaveJournal::Journal journal = SaveJournal::Journal::write(target, old, text, journals);
  const auto length = static_cast<long long>(text.size()) + 2;
  if (const int err = posix::claimRoom(fd.get(), old.st_size, length); err != 0) {
    journal.remove();
    DataFile::raiseFileError(err, file);
  }
  // From here on a failure leaves the journal: the next start completes the save.
  if (const int err = posix::rewriteWith(fd.get(), {text, "\r\n"}); err != 0) {
    DataFile::raiseFileError(err, file);
  }
  if (const int err = fd.close(); err != 0) DataFile::raiseFileError(err, file);
  journal.remove();
}

}  // namespace

namespace DataFile {

std::string readAll(const std::filesystem::path& file) {
  std::string bytes;
  readInto(file, bytes);
  return bytes;
}

void readInto(const std::filesystem::path& file, std::string& bytes, std::size_t headroom,
              const PieceRead& noteRead) {
  // Pieces small enough to stay in the cache between the read and the note.
  constexpr std::size_t kPiece = std::size_t{256} * 1024;
  FileHandle in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) raiseFileError(errno, file);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) raiseFileError(errno, file);
  if (S_ISDIR(info.st_mode)) raiseFileError(EISDIR, file);

  try {
    // A file of known size is read straight into its room: no regrowth,
    // no second copy of a large show. Anything else (and whatever a file
    // gains while it is read) grows in steps up to the bound.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      if (static_cast<std::uintmax_t>(info.st_size) > kLargestFile) {
        raiseFatal(message::kOutOfMemory, file);
      }
      const auto size = static_cast<std::size_t>(info.st_size);
      // A room more than twice what is needed (a show cut down) is given
      // back, and a smaller one taken.
      if (bytes.capacity() < size || bytes.capacity() / 2 > size + headroom) {
        std::string().swap(bytes);
        bytes.reserve(size + headroom);
        mapRoomFor(bytes, size);
      }
      // Resized from what it held, which a show read back nearly fills
      // already: only the part it did not hold is cleared before the read.
      bytes.resize(size);
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(in.get(), bytes.data() + got, std::min(size - got, kPiece));
        if (n < 0) {
          if (errno == EINTR) continue;
          raiseFileError(errno, file);
        }
        if (n == 0) break;
        if (noteRead) noteRead({bytes.data() + got, static_cast<std::size_t>(n)}, got);
        got += static_cast<std::size_t>(n);
      }
      bytes.resize(got);
    } else {
      bytes.clear();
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
      if (noteRead) noteRead({buffer, count}, bytes.size());
      bytes.append(buffer, count);
    }
  } catch (const std::bad_alloc&) {
    // Less memory than the file needs: the same error as a file too large.
    raiseFatal(message::kOutOfMemory, file);
  }
  if (const int err = in.close(); err != 0) raiseFileError(err, file);
}

void writeLine(const std::filesystem::path& file, std::string_view text,
               const std::filesystem::path& journals, ShowLock* lock) {
  // An ending signal waits until the file is whole.
  const HeldSignals held;
  const posix::RealFile real = posix::realFile(file);
  for (const posix::FollowedLink& link : real.links) {
    if (!mayFollow(link)) raiseFileError(EACCES, link.link);
  }
  const std::filesystem::path& target = real.path;
  if (real.error == ENOENT) {  // a missing file is created
    replaceByRename(target, text, nullptr, file, lock);
    return;
  }
  if (real.error != 0) raiseFileError(real.error, file);
  // Only a regular file that holds data is ever written: a device, a FIFO,
  // a kernel attribute or a directory in its place is refused untouched.
  if (!S_ISREG(real.info.st_mode) || posix::onKernelFileSystem(target)) {
    raiseFileError(EACCES, file);
  }
  if (lock != nullptr && !lock->mayWrite(file, target, real.info)) raiseFileError(EACCES, target);

  // The target must be writable as it stands (a read-only file fails here,
  // before anything is written), and still the file looked at.
  FileHandle existing(
      ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (existing.get() < 0) {
    if (errno != ENOENT) raiseFileError(errno, file);
    replaceByRename(target, text, nullptr, file, lock);
    return;
  }
  struct stat info {};
  if (::fstat(existing.get(), &info) != 0) raiseFileError(errno, file);
  if (!S_ISREG(info.st_mode) || info.st_dev != real.info.st_dev ||
      info.st_ino != real.info.st_ino || posix::onKernelFileSystem(existing.get())) {
    raiseFileError(EACCES, file);
  }
  if (info.st_nlink <= 1) {
    if (replaceByRename(target, text, &info, file, lock)) return;
  }
  rewriteInPlace(existing, info, target, text, journals, file);
}

void removeTemporariesOf(const std::filesystem::path& directory, std::string_view fileName) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (!posix::isTemporaryOf(path.filename().string(), fileName)) continue;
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
    case EFBIG:  // past the file-size limit: no room for the file, as on a full disk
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
