/*
 * Hashes a file's old content before an in-place rewrite and later judges from those hashes
 * whether the file holds only what a cut rewrite can leave. traceOf takes the hashes, linesOf and
 * traceFrom carry them through text, and whatIsLeft holds them against the file and the full new
 * content. Taking and checking share blockOf and splitsOf, so block bounds, zero padding and split
 * places agree; a change to either makes traces already written unusable.
 */
#include "files/interrupted_save.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace garland::InterruptedSave {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// Each step can be undone modulo 2^64 (a shift with xor, an odd multiplier), so two different
// inputs never give the same result.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 29;
  return h;
}

// Reads up to `count` bytes at `at` into `into` (what is not there stays as
// it was); false on an error.
bool readAt(int fd, std::size_t at, char* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Block `index` of the file `fd` (`length` bytes), zeros after its end, to `total`.
bool blockOf(int fd, std::size_t length, std::size_t total, std::size_t index, std::string& block) {
  const std::size_t start = index * kBlock;
  // `index` must lie below the block count, or total - start would wrap. With a total of 5000,
  // block 0 has 4096 bytes and block 1 has 904.
  block.assign(std::min(kBlock, total - start), '\0');
  if (start >= length) return true;
  return readAt(fd, start, block.data(), std::min(block.size(), length - start));
}

// The places where the block of the line end may be split: before and after it.
struct Splits {
  std::size_t before;
  std::size_t after;
};
// The line end takes two bytes, so a length below 2 would wrap; both callers refuse it first. A
// length of 114 gives the places 112 and 114.
Splits splitsOf(std::size_t newLength) {
  return {newLength - 2, newLength};
}

// Whether `place` falls inside the block that starts at `start`, `size` long.
bool inside(std::size_t place, std::size_t start, std::size_t size) {
  // A place on the edge of a block splits nothing: the blocks on either side are then each wholly
  // old or wholly new.
  return place > start && place < start + size;
}

bool parseHex(std::string_view text, std::uint64_t& value) {
  if (text.size() != 16) return false;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && stop == text.data() + text.size();
}

bool parseCount(std::string_view text, std::size_t& value) {
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && stop == text.data() + text.size() && !text.empty();
}

}  // namespace

// The length goes into the seed because the last word is padded with zeros: without it, "a" and
// "a" plus a zero byte would hash alike. Words are loaded in the machine's own byte order, so
// stored hashes compare only between machines of the same order.
std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t h = mix(bytes.size() ^ kMultiplier);
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    h = (h ^ mix(word)) * kMultiplier;
  }
  std::uint64_t last = 0;
  if (at < bytes.size()) std::memcpy(&last, bytes.data() + at, bytes.size() - at);
  return mix((h ^ mix(last)) * kMultiplier);
}

// to_chars writes no leading zeros, yet traceFrom cuts the hashes apart by width, so 2a must
// become fourteen zeros and 2a.
std::string hexOf(std::uint64_t hash) {
  char text[16];
  auto* const end = std::to_chars(text, text + sizeof text, hash, 16).ptr;
  std::string digits(text, end);
  return std::string(16 - digits.size(), '0') + digits;
}

std::optional<Trace> traceOf(int fd, std::size_t oldLength, std::size_t newLength) {
  if (newLength < 2) return std::nullopt;
  Trace trace{oldLength, newLength, {}, 0, 0};
  const std::size_t total = std::max(oldLength, newLength);
  const Splits splits = splitsOf(newLength);
  // These stay the hash of nothing when a place falls on a block edge, as 4096 does for a new
  // length of 4098.
  trace.beforeLineEnd = hashOf({});
  trace.afterLineEnd = hashOf({});
  trace.blocks.reserve((total + kBlock - 1) / kBlock);
  std::string block;
  for (std::size_t index = 0; index * kBlock < total; ++index) {
    if (!blockOf(fd, oldLength, total, index, block)) return std::nullopt;
    const std::size_t start = index * kBlock;
    trace.blocks.push_back(hashOf(block));
    if (inside(splits.before, start, block.size())) {
      trace.beforeLineEnd = hashOf(std::string_view(block).substr(splits.before - start));
    }
    if (inside(splits.after, start, block.size())) {
      trace.afterLineEnd = hashOf(std::string_view(block).substr(splits.after - start));
    }
  }
  return trace;
}

Left whatIsLeft(int fd, std::size_t length, const Trace& trace, std::string_view content) {
  const std::size_t total = std::max(trace.oldLength, trace.newLength);
  // Between the two lengths: a claim of room that grows the file block by
  // block where the file system cannot claim it at once.
  if (content.size() != trace.newLength || trace.newLength < 2 ||
      length < std::min(trace.oldLength, trace.newLength) || length > total) {
    return Left::kNeither;
  }
  if (trace.blocks.size() != (total + kBlock - 1) / kBlock) return Left::kNeither;
  const Splits splits = splitsOf(trace.newLength);
  // A file already grown with zeros can match every old hash and still not be the old file, so its
  // length must agree too.
  bool allOld = length == trace.oldLength;
  std::string block;
  for (std::size_t index = 0; index < trace.blocks.size(); ++index) {
    if (!blockOf(fd, length, total, index, block)) return Left::kNeither;
    const std::size_t start = index * kBlock;
    const std::string_view got(block);
    const bool old = hashOf(got) == trace.blocks[index];
    allOld = allOld && old;
    if (old) continue;
    // The new content here, zeros after its end.
    std::string fresh(block.size(), '\0');
    // Past the end of the new content the block stays zeros, which is also how blockOf reads a
    // file already cut to the new length.
    if (start < content.size()) {
      content.copy(fresh.data(), std::min(fresh.size(), content.size() - start), start);
    }
    if (got == fresh) continue;
    const auto splitAt = [&](std::size_t place, std::uint64_t rest) {
      // This wraps when the place lies before the block, but inside() is tested first and keeps
      // such a cut from being used.
      const std::size_t cut = place - start;
      return inside(place, start, block.size()) && got.substr(0, cut) == fresh.substr(0, cut) &&
             hashOf(got.substr(cut)) == rest;
    };
    if (splitAt(splits.before, trace.beforeLineEnd) || splitAt(splits.after, trace.afterLineEnd)) {
      continue;
    }
    return Left::kNeither;
  }
  return allOld ? Left::kOld : Left::kMixed;
}

std::string linesOf(const Trace& trace) {
  std::string lines = "lengths " + std::to_string(trace.oldLength) + " " +
                      std::to_string(trace.newLength) + "\nblocks ";
  lines.reserve(lines.size() + trace.blocks.size() * 16 + 64);
  for (const std::uint64_t h : trace.blocks) lines += hexOf(h);
  lines += "\nline-end " + hexOf(trace.beforeLineEnd) + " " + hexOf(trace.afterLineEnd) + "\n";
  return lines;
}

std::optional<Trace> traceFrom(std::string_view lengths, std::string_view blocks,
                               std::string_view lineEnd) {
  Trace trace;
  const std::size_t space = lengths.find(' ');
  if (space == std::string_view::npos || !parseCount(lengths.substr(0, space), trace.oldLength) ||
      !parseCount(lengths.substr(space + 1), trace.newLength) || trace.newLength < 2) {
    return std::nullopt;
  }
  const std::size_t total = std::max(trace.oldLength, trace.newLength);
  // The count comes from the lengths, checked before anything is taken.
  if (blocks.size() % 16 != 0 || blocks.size() / 16 != (total + kBlock - 1) / kBlock) {
    return std::nullopt;
  }
  trace.blocks.resize(blocks.size() / 16);
  for (std::size_t i = 0; i < trace.blocks.size(); ++i) {
    if (!parseHex(blocks.substr(i * 16, 16), trace.blocks[i])) return std::nullopt;
  }
  // Two hashes of 16 digits and the space between them make 33.
  if (lineEnd.size() != 33 || lineEnd[16] != ' ' ||
      !parseHex(lineEnd.substr(0, 16), trace.beforeLineEnd) ||
      !parseHex(lineEnd.substr(17), trace.afterLineEnd)) {
    return std::nullopt;
  }
  return trace;
}

}  // namespace garland::InterruptedSave
