#include "platform/process/job_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace garland {

namespace {

// "/proc/PID/stat", written without the library's formatting (a signal
// handler asks).
void statPath(pid_t pid, std::array<char, 32>& path) {
  constexpr std::array<char, 6> prefix = {'/', 'p', 'r', 'o', 'c', '/'};
  constexpr std::array<char, 6> suffix = {'/', 's', 't', 'a', 't', '\0'};
  std::array<char, 16> digits{};
  std::size_t count = 0;
  auto rest = static_cast<unsigned long>(pid);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0 && count < digits.size());
  std::size_t at = 0;
  for (const char c : prefix) path[at++] = c;
  while (count > 0) path[at++] = digits[--count];
  for (const char c : suffix) path[at++] = c;
}

// The parent of `pid` from /proc/PID/stat: "pid (comm) state ppid ...",
// where comm may hold blanks and parentheses, so the fields are counted from
// the last ')'. -1 when it cannot be read.
pid_t parentFromProc(pid_t pid) {
  std::array<char, 32> path{};
  statPath(pid, path);
  const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // comm is at most 64 bytes: the fields up to ppid fit.
  std::array<char, 256> text{};
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t n = ::read(fd, text.data() + length, text.size() - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::size_t end = length;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == ')') end = i;
  }
  // ") S PPID "
  std::size_t at = end + 1;
  while (at < length && text[at] == ' ') ++at;
  while (at < length && text[at] != ' ') ++at;  // the state
  while (at < length && text[at] == ' ') ++at;
  if (at >= length || text[at] < '0' || text[at] > '9') return -1;
  long parent = 0;
  while (at < length && text[at] >= '0' && text[at] <= '9') {
    parent = parent * 10 + (text[at++] - '0');
  }
  return at < length ? static_cast<pid_t>(parent) : -1;
}

}  // namespace

bool readProcessIds(pid_t pid, ProcessIds& ids) {
  // getpgid and getsid are plain system calls; they answer for processes
  // that /proc hides (hidepid) as well.
  ids.group = ::getpgid(pid);
  ids.session = ::getsid(pid);
  if (ids.group < 0 || ids.session < 0) return false;
  ids.parent = pid == ::getpid() ? ::getppid() : parentFromProc(pid);
  return ids.parent >= 0;
}

bool canThisProcessBeStopped() {
  return canBeStopped(::getpid(), readProcessIds);
}

}  // namespace garland
