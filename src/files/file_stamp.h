// FileStamp: what stat(2) tells of a file's identity, size and last change,
// so that a file read before can be known unchanged without reading it
// again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

namespace garland {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  // The stamp of the file at `path` (a link followed), none when it cannot
  // be taken.
  static std::optional<FileStamp> of(const std::filesystem::path& path);

  friend bool operator==(const FileStamp& a, const FileStamp& b);
};

// File times are as coarse as two seconds (FAT's), and a change within the
// same tick as the one before leaves them as they were. A file whose last
// change is older than the moment `now` by more than this is settled: any
// change made after `now` gives it newer times.
inline constexpr std::chrono::seconds kFileTimeTick{3};

// Whether a change to the file after `now` (the real-time clock) must show
// in its stamp.
bool settledAt(const FileStamp& stamp, const timespec& now,
               std::chrono::nanoseconds tick = kFileTimeTick);

// The real-time clock, the one file times are taken from.
timespec fileClockNow();

}  // namespace garland
