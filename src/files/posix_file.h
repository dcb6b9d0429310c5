// The POSIX pieces the data files' reads, saves and journals share: a file
// descriptor closed on every way out, whole writes, the hidden temporary
// files beside a file (".NAME.XXXXXX"), a directory's sync, and the way
// from a file's name through its symbolic links to where it really is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace garland::posix {

// Closes a file descriptor on every way out.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  // Hands the descriptor on: this handle no longer closes it.
  int release();
  // Closes now and returns the errno of a failed close (0 when it worked).
  int close();

 private:
  int fd_;
};

// Removes a temporary file unless the work that made it got as far as
// keeping it (release).
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

// Writes all of `bytes` from the file position; the errno of the failure,
// 0 when everything went out.
int writeAll(int fd, std::string_view bytes);

// A new, empty file ".NAME.XXXXXX" in `directory` for the file named `name`,
// created with the default permissions. Returns its descriptor, or -1 with
// errno set; `path` gets its path.
int createTemporary(const std::filesystem::path& directory, std::string_view name,
                    std::string& path);

// Whether `name` is one of the temporary files createTemporary makes for `fileName`.
bool isTemporaryOf(std::string_view name, std::string_view fileName);

// The directory a file's path names ("." for a bare name).
std::filesystem::path directoryOf(const std::filesystem::path& file);

// Makes the names in `directory` durable; the errno of a failure, 0 when it
// worked or the file system cannot sync a directory.
int syncDirectory(const std::filesystem::path& directory);

// Makes sure the open file `fd`, now `oldSize` bytes long, can take
// `newSize` bytes before a single old byte is overwritten: a full disk, or
// a file-size limit below `newSize` (EFBIG, also for a file that shrinks),
// is found while the old content is still whole. On a failure the file is
// cut back to its old length; returns the errno (0 when there is room).
int claimRoom(int fd, long long oldSize, long long newSize);

// Rewrites the open file `fd` from its first byte with `parts`, one after
// the other, cuts it to their length and syncs it; the errno of a failure.
int rewriteWith(int fd, std::initializer_list<std::string_view> parts);

// Whether the file `fd` (or at `path`) belongs to one of the kernel's own
// file systems (proc, sysfs and their kind): its "regular" files hold no
// data but act on what is written to them.
bool onKernelFileSystem(int fd);
bool onKernelFileSystem(const std::filesystem::path& path);

// A symbolic link met on the way to a file, as it was when it was followed.
struct FollowedLink {
  std::filesystem::path link;  // the link itself, in the directory that really holds it
  uid_t owner;                 // who made the link
  uid_t directoryOwner;        // who owns that directory
  mode_t directoryMode;
};

// Where a file's name really leads: every symbolic link followed on the way
// (in the name's own directory and after it: the directory as the caller
// names it is taken as it is), and the file at the end.
struct RealFile {
  std::filesystem::path path;  // `file` itself when no link is followed
  std::vector<FollowedLink> links;
  // 0 when `info` describes the file found (lstat); ENOENT when only its
  // last name is missing (it can be created at `path`); any other errno
  // when the way leads nowhere (a loop of links, a missing directory).
  int error = 0;
  struct stat info {};
};
RealFile realFile(const std::filesystem::path& file);

// What a symbolic link `file` leads to in the end (canonical), or `file`
// itself when it is no link or the link leads nowhere.
std::filesystem::path linkTarget(const std::filesystem::path& file);

}  // namespace garland::posix
