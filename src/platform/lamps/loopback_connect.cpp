/*
 * Opens a TCP connection to the local machine within a time limit. A non-blocking connect starts
 * the attempt, then a poll loop watches the socket and stopFd against one fixed deadline. Once the
 * socket exists, each unsuccessful way out goes through failed(), so only kConnected hands over an
 * open descriptor.
 */
#include "platform/lamps/loopback_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace garland {

namespace {

using SteadyClock = std::chrono::steady_clock;

LoopbackConnection failed(int fd, LoopbackConnection::Outcome outcome, int error = 0) {
  close(fd);
  return LoopbackConnection{outcome, -1, error};
}

}  // namespace

LoopbackConnection connectToLoopback(std::uint16_t port, std::chrono::milliseconds within,
                                     int stopFd) {
  using Outcome = LoopbackConnection::Outcome;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return LoopbackConnection{Outcome::kRefused, -1, errno};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets interface
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return LoopbackConnection{Outcome::kConnected, fd, 0};
  }
  // errno is copied into the argument before failed() closes the socket, which could overwrite it.
  if (errno != EINPROGRESS) return failed(fd, Outcome::kRefused, errno);

  const auto deadline = SteadyClock::now() + within;
  for (;;) {
    // Rounding up keeps a remaining 0.4 ms from becoming 0, which would report a timeout before
    // the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return failed(fd, Outcome::kTimedOut);
    std::array<pollfd, 2> waits{{{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}}};
    const int ready = poll(waits.data(), waits.size(), static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return failed(fd, Outcome::kRefused, errno);
    }
    if (ready == 0) continue;  // the deadline is checked above
    // The stop is looked at first, so it wins when both descriptors are ready.
    if (waits[1].revents != 0) return failed(fd, Outcome::kStopped);
    if (waits[0].revents == 0) continue;
    // poll also wakes for an attempt that failed; SO_ERROR tells that from a connection.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return failed(fd, Outcome::kRefused, error);
    return LoopbackConnection{Outcome::kConnected, fd, 0};
  }
}

}  // namespace garland
