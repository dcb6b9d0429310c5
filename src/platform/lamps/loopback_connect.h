// connectToLoopback: a TCP connection to a port on 127.0.0.1 that waits no
// longer than it is told. The socket connects without blocking and poll
// waits for the outcome: at most `within`, and only until `stopFd` becomes
// readable (the end of the program), so that neither a listener that never
// accepts nor a stopped olad can hold the caller up.
#pragma once

#include <chrono>
#include <cstdint>

namespace garland {

struct LoopbackConnection {
  enum class Outcome {
    kConnected,  // fd is the socket (non-blocking, close-on-exec); the caller closes it
    kRefused,    // nothing listens there, or the connection failed (error)
    kTimedOut,   // no outcome within the time given: something there does not accept
    kStopped,    // stopFd became readable first
  };
  Outcome outcome = Outcome::kRefused;
  int fd = -1;
  int error = 0;  // the errno of kRefused
};

LoopbackConnection connectToLoopback(std::uint16_t port, std::chrono::milliseconds within,
                                     int stopFd);

}  // namespace garland
