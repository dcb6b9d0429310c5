// OperatorLines: lines for the operator on standard error while the screen
// is up, such as why the lamps are dark. Where standard error goes
// elsewhere than the terminal the screen is drawn on (the journal of a
// service, a file), each line goes out at once, whole, in one write, so
// that whoever reads it learns of the trouble while it lasts. Where it is
// that terminal, a line would land in the middle of the screen: it waits
// until the terminal is put back.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace garland {

class OperatorLines {
 public:
  // The screen is drawn on `screenFd`; the lines go to `errorFd`.
  explicit OperatorLines(int screenFd, int errorFd);
  // Writes the lines that waited: the terminal is back by now.
  ~OperatorLines();
  OperatorLines(const OperatorLines&) = delete;
  OperatorLines& operator=(const OperatorLines&) = delete;

  // `line` (without its line end) at once, or once the terminal is back.
  // From any thread.
  void tell(const std::string& line);
  // `line` at once where it can go out at once; nothing otherwise (for a
  // line the caller writes again once the terminal is back).
  void tellAtOnce(const std::string& line);

  // Whether a line goes out at once.
  bool atOnce() const { return apart_; }

  // The most lines that wait; later ones are dropped.
  static constexpr std::size_t kMostWaiting = 32;

 private:
  void write(std::string line) const;

  int errorFd_;
  bool apart_;
  std::mutex mutex_;
  std::vector<std::string> waiting_;
};

}  // namespace garland
