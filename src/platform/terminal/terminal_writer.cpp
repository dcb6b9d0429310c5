#include "platform/terminal/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>

namespace garland {

namespace {

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Writes what the terminal takes until `deadline`, without blocking.
// Async-signal-safe.
void writeUntil(int fd, const char* data, std::size_t length, long deadline) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    if (TerminalWriter::monotonicNow() >= deadline) break;
    ::poll(nullptr, 0, 1);
  }
  // The flags belong to the terminal's open file, which the shell shares.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
}

// `fd`'s character device opened once more, without blocking: a file
// description of its own, whose O_NONBLOCK the shell never sees. -1 when
// `fd` is something else or cannot be opened again.
int openNonBlocking(int fd) {
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISCHR(before.st_mode)) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int again = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (again < 0) return -1;
  struct stat after {};
  if (::fstat(again, &after) != 0 || after.st_rdev != before.st_rdev) {
    ::close(again);
    return -1;
  }
  return again;
}

}  // namespace

TerminalWriter::TerminalWriter(int fd) : fd_(fd), nonBlockingFd_(openNonBlocking(fd)) {}

TerminalWriter::~TerminalWriter() {
  if (nonBlockingFd_ >= 0) ::close(nonBlockingFd_);
}

long TerminalWriter::monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void TerminalWriter::write(std::string_view bytes) {
  // Only a close holds the flag for longer than a write: the program is
  // ending then.
  while (writing_.exchange(true)) ::poll(nullptr, 0, 1);
  if (!closed_.load()) writeAll(fd_, bytes.data(), bytes.size());
  writing_.store(false);
}

std::size_t TerminalWriter::tryWrite(std::string_view bytes) {
  if (nonBlockingFd_ < 0 || writing_.exchange(true)) return 0;
  std::size_t sent = bytes.size();
  if (!closed_.load()) {
    sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(nonBlockingFd_, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  writing_.store(false);
  return sent;
}

void TerminalWriter::close(std::string_view lastBytes, long deadline) {
  if (closed_.exchange(true)) return;
  bool holding = false;
  while (!(holding = !writing_.exchange(true)) && monotonicNow() < deadline) {
    ::poll(nullptr, 0, 1);
  }
  writeUntil(fd_, lastBytes.data(), lastBytes.size(), deadline);
  if (holding) writing_.store(false);
}

void TerminalWriter::reopen(std::string_view firstBytes, long deadline) {
  if (!closed_.load()) return;
  // While the writer is closed a write holds the flag only to see that it
  // is; one that the close gave up waiting for may still be under way.
  bool holding = false;
  while (!(holding = !writing_.exchange(true)) && monotonicNow() < deadline) {
    ::poll(nullptr, 0, 1);
  }
  writeUntil(fd_, firstBytes.data(), firstBytes.size(), deadline);
  closed_.store(false);
  if (holding) writing_.store(false);
}

}  // namespace garland
