// Pty: a pseudo-terminal pair for the tests of the terminal's signal
// handling, the slave in its ordinary (cooked) modes.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace garland::testing {

struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Everything written to the slave so far.
  std::string output() const {
    std::string out;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Whether the slave is in its ordinary modes again (line editing and
  // echo on).
  bool slaveIsCooked() const {
    termios now{};
    if (tcgetattr(slave, &now) != 0) return false;
    return (now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0;
  }

  int master = -1;
  int slave = -1;
};

}  // namespace garland::testing
