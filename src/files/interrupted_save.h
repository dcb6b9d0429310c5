// InterruptedSave: what a data file may hold once an in-place save of it was
// cut short, so that a journal completes that save and nothing else.
//
// The save claims the room the new content needs (the file grows, zeros
// after the old end), rewrites it from the first byte on, in whole pages,
// the line end in a write of its own, then cuts the file to the new length;
// a power loss keeps any of the pages written. So, block by block (4 KiB), the file holds the
// old content or the new, and only the block of the line end may be split,
// just before the line end or just after it. The trace made before the
// rewrite keeps a hash of each old block and of the old bytes after those
// two places: with it a start tells a file its own cut save left from a
// file put back from elsewhere since, without a copy of the old show.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace garland::InterruptedSave {

inline constexpr std::size_t kBlock = 4096;

// What identifies the file as the save found it.
struct Trace {
  std::size_t oldLength = 0;
  std::size_t newLength = 0;
  // The old content, zeros after its end, to the longer of the two lengths,
  // hashed block by block.
  std::vector<std::uint64_t> blocks;
  // The old bytes from just before the new line end, and from just after
  // it, to the end of their block.
  std::uint64_t beforeLineEnd = 0;
  std::uint64_t afterLineEnd = 0;
};

// The trace of the open file `fd` (read from its first byte, `oldLength`
// bytes) before it is rewritten to `newLength` bytes; none when it cannot be
// read whole.
std::optional<Trace> traceOf(int fd, std::size_t oldLength, std::size_t newLength);

// What the file `fd` (`length` bytes long) holds, measured against the
// trace and the new content (its line end included).
enum class Left {
  kOld,      // exactly the old content
  kMixed,    // old and new blocks, as a cut rewrite leaves them (the new alone included)
  kNeither,  // anything else: the file was changed since the save
};
Left whatIsLeft(int fd, std::size_t length, const Trace& trace, std::string_view content);

// The header lines that carry a trace, and back; none for lines that do not.
std::string linesOf(const Trace& trace);
std::optional<Trace> traceFrom(std::string_view lengths, std::string_view blocks,
                               std::string_view lineEnd);

// A 64-bit hash of `bytes`, for telling blocks apart (not against forgery).
std::uint64_t hashOf(std::string_view bytes);
// The hash as 16 hexadecimal digits.
std::string hexOf(std::uint64_t hash);

}  // namespace garland::InterruptedSave
