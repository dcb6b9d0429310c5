// startQuietThread: a thread to which no asynchronous signal is delivered
// (the ending signals, resizes, a broken pipe on a socket it writes to), so
// that they reach the threads meant for them. The crash signals stay
// unblocked: the thread that faults handles its own.
#pragma once

#include <functional>
#include <thread>

namespace garland {

std::thread startQuietThread(std::function<void()> body);

}  // namespace garland
