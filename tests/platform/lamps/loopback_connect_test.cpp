// connectToLoopback: a listener is connected to, a port where nothing
// listens is refused, and a listener that never accepts (its queue full)
// holds the caller no longer than the time given, or than until the stop
// descriptor says so. Real sockets on 127.0.0.1; the times given are short,
// and nothing here measures them.
#include "platform/lamps/loopback_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

namespace garland {
namespace {

using namespace std::chrono_literals;
using Outcome = LoopbackConnection::Outcome;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listener on a port of its own on 127.0.0.1, which never accepts.
struct Listener {
  Descriptor socket;
  std::uint16_t port = 0;
  std::vector<Descriptor> fillers;  // connections that fill its queue
};

Listener listenOnLoopback(int backlog) {
  Listener listener{Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), 0, {}};
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the sockets interface
  EXPECT_EQ(bind(listener.socket.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(listen(listener.socket.get(), backlog), 0);
  EXPECT_EQ(getsockname(listener.socket.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  listener.port = ntohs(address.sin_port);
  return listener;
}

// Connects without blocking; true when the connection is made within `within`.
bool connectsWithin(const Descriptor& socket, std::uint16_t port,
                    std::chrono::milliseconds within) {
  const sockaddr_in address = loopback(port);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets interface
  if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return true;
  if (errno != EINPROGRESS) return false;
  pollfd wait{socket.get(), POLLOUT, 0};
  if (poll(&wait, 1, static_cast<int>(within.count())) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// A listener that never accepts, its queue filled until one more
// connection is no longer taken.
Listener fullListener() {
  Listener listener = listenOnLoopback(0);
  for (int i = 0; i < 16; ++i) {
    Descriptor filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const bool taken = connectsWithin(filler, listener.port, 200ms);
    listener.fillers.push_back(std::move(filler));
    if (!taken) return listener;
  }
  ADD_FAILURE() << "the listener's queue does not fill";
  return listener;
}

std::uint16_t portWhereNothingListens() {
  const Listener listener = listenOnLoopback(1);
  return listener.port;  // closed on the way out
}

TEST(LoopbackConnectTest, ConnectsToAListenerWithASocketThatNeverBlocks) {
  const Listener listener = listenOnLoopback(4);
  const Descriptor stop(eventfd(0, EFD_CLOEXEC));
  const LoopbackConnection c = connectToLoopback(listener.port, 500ms, stop.get());
  const Descriptor socket(c.fd);
  ASSERT_EQ(c.outcome, Outcome::kConnected);
  ASSERT_GE(c.fd, 0);
  EXPECT_NE(fcntl(c.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(c.fd, F_GETFD) & FD_CLOEXEC, 0);
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets interface
  ASSERT_EQ(getpeername(c.fd, reinterpret_cast<sockaddr*>(&peer), &size), 0);
  EXPECT_EQ(ntohs(peer.sin_port), listener.port);
  EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST(LoopbackConnectTest, APortWhereNothingListensIsRefused) {
  const Descriptor stop(eventfd(0, EFD_CLOEXEC));
  const LoopbackConnection c = connectToLoopback(portWhereNothingListens(), 500ms, stop.get());
  EXPECT_EQ(c.outcome, Outcome::kRefused);
  EXPECT_EQ(c.error, ECONNREFUSED);
  EXPECT_EQ(c.fd, -1);
}

TEST(LoopbackConnectTest, AListenerThatNeverAcceptsTimesOut) {
  const Listener listener = fullListener();
  const Descriptor stop(eventfd(0, EFD_CLOEXEC));
  const LoopbackConnection c = connectToLoopback(listener.port, 50ms, stop.get());
  EXPECT_EQ(c.outcome, Outcome::kTimedOut);
  EXPECT_EQ(c.fd, -1);
}

TEST(LoopbackConnectTest, TheStopDescriptorEndsTheWait) {
  // Given a minute, the attempt still ends as soon as the stop is told:
  // were it to wait the minute, the outcome would be kTimedOut.
  const Listener listener = fullListener();
  const Descriptor stop(eventfd(0, EFD_CLOEXEC));
  const std::uint64_t one = 1;
  ASSERT_EQ(write(stop.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  const LoopbackConnection c = connectToLoopback(listener.port, 60s, stop.get());
  EXPECT_EQ(c.outcome, Outcome::kStopped);
  EXPECT_EQ(c.fd, -1);
}

}  // namespace
}  // namespace garland
