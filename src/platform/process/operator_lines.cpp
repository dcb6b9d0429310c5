#include "platform/process/operator_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace garland {

namespace {

// Whether `a` and `b` lead to one and the same terminal.
bool sameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (::isatty(a) == 0 || ::isatty(b) == 0) return false;
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return first.st_rdev == second.st_rdev;
}

}  // namespace

OperatorLines::OperatorLines(int screenFd, int errorFd)
    : errorFd_(errorFd), apart_(!sameTerminal(screenFd, errorFd)) {}

OperatorLines::~OperatorLines() {
  for (std::string& line : waiting_) write(std::move(line));
}

void OperatorLines::tell(const std::string& line) {
  if (apart_) {
    write(line);
    return;
  }
  const std::scoped_lock lock(mutex_);
  if (waiting_.size() < kMostWaiting) waiting_.push_back(line);
}

void OperatorLines::tellAtOnce(const std::string& line) {
  if (apart_) write(line);
}

void OperatorLines::write(std::string line) const {
  line += '\n';
  // One write for the whole line: lines of other writers never cut it.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(errorFd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: the program goes on
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace garland
