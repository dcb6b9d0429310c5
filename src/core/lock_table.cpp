/*
 * Finds the holder of a whole-file lock by scanning lock-table text line by line. Each line is
 * split into words, and its process and file fields must parse completely before they count. Lines
 * that don't fit are skipped, and the first match ends the scan.
 */
#include "core/lock_table.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace garland {

namespace {

// The words are views into `line`, so they are valid only as long as its text.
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
  // Comparing with the end rejects a number with trailing characters: "12x" stops at the x and
  // fails.
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, base);
  return error == std::errc() && end == last && !text.empty();
}

// "MAJOR:MINOR:INODE", the device numbers in hexadecimal, the inode in decimal.
bool sameFile(std::string_view id, unsigned major, unsigned minor, unsigned long inode) {
  const std::size_t first = id.find(':');
  // A missing first colon carries over as npos, so one test covers both.
  const std::size_t second = first == std::string_view::npos ? first : id.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned fileMajor = 0;
  unsigned fileMinor = 0;
  unsigned long fileInode = 0;
  // "08:01:5678" gives 8, 1 and 5678; "fd" as major gives 253.
  return parseWhole(id.substr(0, first), fileMajor, 16) &&
         parseWhole(id.substr(first + 1, second - first - 1), fileMinor, 16) &&
         parseWhole(id.substr(second + 1), fileInode, 10) && fileMajor == major &&
         fileMinor == minor && fileInode == inode;
}

}  // namespace

std::optional<pid_t> flockHolder(std::string_view locks, unsigned major, unsigned minor,
                                 unsigned long inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has
  // "->" after the number and holds nothing.
  while (!locks.empty()) {
    const std::size_t end = locks.find('\n');
    const std::string_view line = locks.substr(0, end);
    // Without a final newline, end + 1 would wrap to 0 and the loop would never finish.
    locks.remove_prefix(end == std::string_view::npos ? locks.size() : end + 1);
    const std::vector<std::string_view> w = words(line);
    // Six words make w[4] and w[5] readable; a waiter has "->" in w[1].
    if (w.size() < 6 || w[1] != "FLOCK") continue;
    pid_t pid = 0;
    // pid_t is signed, so "-1" parses and needs the range test.
    if (!parseWhole(w[4], pid, 10) || pid <= 0) continue;
    if (sameFile(w[5], major, minor, inode)) return pid;
  }
  return std::nullopt;
}

}  // namespace garland
