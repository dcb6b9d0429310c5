// TerminalWriter: the one way bytes reach the terminal. Each write goes out
// whole, one at a time, whichever thread sends it. Putting the terminal back
// at the end, from a signal handler or from any thread, closes the writer
// with its last bytes: no write starts any more; a write under way is
// waited for, up to a deadline shared with the last bytes themselves (a
// terminal that does not read must not keep the program from ending); the
// last bytes then go out whole or, on a terminal that does not read, as far
// as it takes them, never in the middle of another write. A stop closes it
// the same way, and the continue opens it again with the bytes that set the
// terminal up: nothing goes out while the program is stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

namespace garland {

class TerminalWriter {
 public:
  explicit TerminalWriter(int fd);
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;
  ~TerminalWriter();

  int fd() const { return fd_; }

  // Writes all of `bytes`, blocking as long as the terminal needs; nothing
  // once the writer is closed. Not for a signal handler.
  void write(std::string_view bytes);

  // Writes as much of `bytes` as the terminal takes without waiting and
  // returns how much that was: 0 while another write is under way, or when
  // `fd` is no terminal or character device that can be opened a second
  // time. Once the writer is closed it takes everything and sends nothing,
  // as write() does. Not for a signal handler.
  std::size_t tryWrite(std::string_view bytes);

  // Closes the writer and sends `lastBytes`, all before `deadline`, a
  // reading of monotonicNow(). Only the first call on an open writer does
  // anything. Async-signal-safe.
  void close(std::string_view lastBytes, long deadline);

  // Opens a closed writer again, `firstBytes` going out before any other
  // write, all before `deadline`; nothing on an open writer.
  // Async-signal-safe.
  void reopen(std::string_view firstBytes, long deadline);

  // The monotonic clock in nanoseconds, for deadlines. Async-signal-safe.
  static long monotonicNow();

 private:
  int fd_;
  int nonBlockingFd_ = -1;  // the same terminal, opened again with O_NONBLOCK
  // Held around each write, and by close to the end; once `closed_` is set
  // no more output goes out.
  std::atomic<bool> writing_{false};
  std::atomic<bool> closed_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");
};

}  // namespace garland
