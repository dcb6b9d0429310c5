// The ScreenPresenter over a model terminal: a terminal that stops reading
// never holds up present(), and once it reads again it shows the newest
// screen whole; the size notice and its keys; cursor, bell and the end.
#include "platform/terminal/screen_presenter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/terminal/model_terminal.h"

namespace garland {
namespace {

using testing::ModelTerminal;
using testing::testPens;
using testing::TokenCodes;
using testing::tokenDisplayCodes;

// A screen in which every cell differs from those of its neighbours `n`.
ScreenGrid screenNumber(int n, int rows = 25) {
  ScreenGrid g(rows);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 80; ++c) {
      g.at(r, c) = Cell{static_cast<std::uint8_t>(0xB0 + (r + c + n) % 48),
                        makeAttribute((r + n) % 16, (c + n) % 8)};
    }
  }
  return g;
}

void expectShows(const ModelTerminal& terminal, const ScreenGrid& grid) {
  const std::array<Pen, 256> pens = testPens();
  for (int r = 1; r <= grid.rows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Cell& cell = grid.at(r, c);
      ASSERT_EQ(terminal.glyph(r, c), glyphBytes(cell.ch)) << "row " << r << " column " << c;
      ASSERT_EQ(terminal.pen(r, c), pens[cell.attr]) << "row " << r << " column " << c;
    }
  }
}

// Waits, without a time limit of its own, until `ready` holds.
void waitUntil(const std::function<bool()>& ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The output as it arrives, for a terminal that always reads.
class Recorder {
 public:
  ScreenPresenter::Write writer() {
    return [this](std::string_view bytes) {
      const std::scoped_lock lock(mutex_);
      bytes_ += bytes;
    };
  }
  // Feeds what arrived since the last call to `terminal`, once `ready`
  // holds for the bytes so far.
  void feedWhen(ModelTerminal& terminal, const std::function<bool(const std::string&)>& ready) {
    waitUntil([&] {
      const std::scoped_lock lock(mutex_);
      return ready(bytes_.substr(fed_));
    });
    const std::scoped_lock lock(mutex_);
    terminal.feed(bytes_.substr(fed_));
    fed_ = bytes_.size();
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  std::size_t fed_ = 0;
};

// A pipe of one page standing in for a terminal: the blocking write of the
// presenter's thread and, on a descriptor of its own, the one that never
// waits.
struct SmallPipe {
  SmallPipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    capacity = ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const std::string again = "/proc/self/fd/" + std::to_string(fds[1]);
    nonBlocking = ::open(again.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~SmallPipe() {
    if (nonBlocking >= 0) ::close(nonBlocking);
  }
  SmallPipe(const SmallPipe&) = delete;
  SmallPipe& operator=(const SmallPipe&) = delete;

  ScreenPresenter::Write writer() const {
    return [fd = fds[1]](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
    };
  }
  ScreenPresenter::TryWrite tryWriter() const {
    return [fd = nonBlocking](std::string_view bytes) -> std::size_t {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    };
  }

  int fds[2] = {-1, -1};
  int capacity = -1;
  int nonBlocking = -1;
};

TEST(ScreenPresenterTest, ATerminalThatStopsReadingNeverHoldsUpPresentAndGetsTheNewestScreen) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "sent by present() while the terminal takes it" : "sent by the thread");
    SmallPipe pipe;
    ASSERT_GT(pipe.capacity, 0);
    ASSERT_GE(pipe.nonBlocking, 0);
    const TokenCodes codes;
    ScreenPresenter presenter(codes, testPens(), false, tokenDisplayCodes(), pipe.writer(), 25, 80,
                              ScreenPresenter::kResizeGrace,
                              direct ? pipe.tryWriter() : ScreenPresenter::TryWrite{});

    // The first screen is more than the pipe holds: the presenter's write
    // blocks, as on a terminal nobody reads.
    presenter.present(screenNumber(0));
    waitUntil([&] {
      int waiting = 0;
      return ::ioctl(pipe.fds[0], FIONREAD, &waiting) == 0 && waiting >= pipe.capacity;
    });
    // Meanwhile the screens go on changing, every cell every time.
    auto presents = std::async(std::launch::async, [&] {
      for (int n = 1; n <= 200; ++n) presenter.present(screenNumber(n));
    });
    const bool returned = presents.wait_for(std::chrono::seconds(60)) == std::future_status::ready;

    // The terminal reads again.
    std::string received;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n = 0; (n = ::read(pipe.fds[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
      }
    });
    presents.wait();
    presenter.finish();
    ::close(pipe.nonBlocking);
    pipe.nonBlocking = -1;
    ::close(pipe.fds[1]);
    reader.join();
    ::close(pipe.fds[0]);
    ASSERT_TRUE(returned) << "present() waited for the terminal";

    ModelTerminal terminal(25, false);
    terminal.feed(received);
    expectShows(terminal, screenNumber(200));
    // The screens in between were merged: the first, then the newest, not 200
    // full paints.
    EXPECT_LE(terminal.glyphsWritten, 3 * 25 * 80);
  }
}

// While the terminal takes everything at once, present(), resized() and
// beep() send it themselves: the presenter's thread never has to wake for
// them, and the output is out when they return.
TEST(ScreenPresenterTest, ATerminalThatTakesEverythingAtOnceIsSentToByTheCaller) {
  std::mutex mutex;
  std::string direct;
  int threadWrites = 0;
  const std::thread::id caller = std::this_thread::get_id();
  bool otherThread = false;
  const TokenCodes codes;
  ScreenPresenter presenter(
      codes, testPens(), false, tokenDisplayCodes(),
      [&](std::string_view) {
        const std::scoped_lock lock(mutex);
        ++threadWrites;
      },
      25, 80, std::chrono::milliseconds(0),
      [&](std::string_view bytes) {
        const std::scoped_lock lock(mutex);
        if (std::this_thread::get_id() != caller) otherThread = true;
        direct += bytes;
        return bytes.size();
      });
  ModelTerminal terminal(25, false);
  ScreenGrid grid = screenNumber(4);
  presenter.present(grid);
  {
    const std::scoped_lock lock(mutex);
    terminal.feed(direct);
    direct.clear();
  }
  expectShows(terminal, grid);

  grid.at(10, 22) = Cell{'7', makeAttribute(1, 7)};
  presenter.present(grid);
  presenter.beep();
  presenter.resized(25, 80);
  {
    const std::scoped_lock lock(mutex);
    terminal.feed(direct);
    // One cell and the bell, then everything again after the resize.
    EXPECT_EQ(terminal.bells, 1);
    EXPECT_EQ(terminal.keypadModes, 1);
    EXPECT_EQ(threadWrites, 0);
    EXPECT_FALSE(otherThread);
  }
  expectShows(terminal, grid);
  presenter.finish();
}

TEST(ScreenPresenterTest, ATooSmallWindowGetsTheNoticeWithItsKeysAndThenTheWholeScreen) {
  Recorder recorder;
  const TokenCodes codes;
  ScreenPresenter presenter(codes, testPens(), false, tokenDisplayCodes(), recorder.writer(), 25,
                            80, std::chrono::milliseconds(0));
  ModelTerminal terminal(43, false);
  presenter.setNoticeKeys("Esc or Q: back");
  const ScreenGrid tall = screenNumber(3, 43);
  presenter.present(tall);
  recorder.feedWhen(terminal,
                    [](const std::string& b) { return b.find("back") != std::string::npos; });
  ASSERT_EQ(terminal.resizeRequests, std::vector<std::string>{"8;43;80"});
  EXPECT_EQ(terminal.text(1).substr(0, 58),
            "garland needs a terminal of at least 80 x 43 (now 80 x 25)");
  EXPECT_EQ(terminal.text(2).substr(0, 14), "Esc or Q: back");

  // Without keys the notice has its first line only; a later size shows in it.
  presenter.setNoticeKeys("");
  presenter.resized(30, 90);
  recorder.feedWhen(terminal,
                    [](const std::string& b) { return b.find("90 x 30") != std::string::npos; });
  EXPECT_EQ(terminal.text(1).substr(0, 58),
            "garland needs a terminal of at least 80 x 43 (now 90 x 30)");
  EXPECT_EQ(terminal.text(2), std::string(80, ' '));

  // Large enough: the whole screen, after the keypad mode; no second request.
  presenter.resized(43, 80);
  presenter.finish();
  recorder.feedWhen(terminal, [](const std::string&) { return true; });
  expectShows(terminal, tall);
  EXPECT_EQ(terminal.keypadModes, 2);
  EXPECT_EQ(terminal.resizeRequests.size(), 1u);
}

TEST(ScreenPresenterTest, CursorBellAndTheTerminalsOwnCursorAtTheEnd) {
  Recorder recorder;
  const TokenCodes codes;
  ScreenPresenter presenter(codes, testPens(), false, tokenDisplayCodes(), recorder.writer(), 25,
                            80);
  ModelTerminal terminal(25, false);
  ScreenGrid grid = screenNumber(1);
  grid.cursor = Cursor{12, 81, true, 7, 7};  // pending wrap: shown in column 80, an underline
  presenter.present(grid);
  recorder.feedWhen(terminal,
                    [](const std::string& b) { return b.find("\033U") != std::string::npos; });
  EXPECT_TRUE(terminal.cursorShown);
  EXPECT_EQ(terminal.cursorShape, 'U');
  EXPECT_EQ(terminal.cursorRow(), 12);
  EXPECT_EQ(terminal.cursorColumn(), 80);

  grid.cursor.firstLine = 0;  // the whole cell: a block
  presenter.present(grid);
  presenter.beep();
  recorder.feedWhen(terminal, [](const std::string& b) {
    return b.find("\033X") != std::string::npos && b.find('\007') != std::string::npos;
  });
  EXPECT_EQ(terminal.cursorShape, 'X');
  EXPECT_EQ(terminal.bells, 1);

  grid.cursor.visible = false;
  presenter.present(grid);
  recorder.feedWhen(terminal,
                    [](const std::string& b) { return b.find("\033H") != std::string::npos; });
  EXPECT_FALSE(terminal.cursorShown);

  presenter.finish();
  recorder.feedWhen(terminal,
                    [](const std::string& b) { return b.find("\033O") != std::string::npos; });
  EXPECT_TRUE(terminal.cursorShown);
  EXPECT_EQ(terminal.cursorShape, 'O');
  expectShows(terminal, grid);
}

// A stop puts the terminal's own cursor back (shown, in its own shape) and
// the continue's set-up hides it: the repaint after the continue shows it
// again as the screen has it, or leaves it hidden.
TEST(ScreenPresenterTest, AfterAContinueTheCursorIsSentAgainAsTheScreenHasIt) {
  struct CursorCase {
    const char* name = nullptr;
    Cursor cursor;
    const char* afterTheStop = nullptr;  // what the restore and the set-up left
  };
  const CursorCase cases[] = {
      {"an underline", Cursor{12, 40, true, 7, 7}, "\033S\033O\033H"},
      {"a hidden cursor", Cursor{1, 1, false, 7, 7}, "\033S\033O"},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each output of the presenter on its own: the last one is its farewell.
    std::mutex mutex;
    std::vector<std::string> outputs;
    const TokenCodes codes;
    ScreenPresenter presenter(
        codes, testPens(), false, tokenDisplayCodes(),
        [&](std::string_view bytes) {
          const std::scoped_lock lock(mutex);
          outputs.emplace_back(bytes);
        },
        25, 80);
    ScreenGrid grid = screenNumber(2);
    grid.cursor = c.cursor;
    presenter.present(grid);
    waitUntil([&] {
      const std::scoped_lock lock(mutex);
      return !outputs.empty();
    });
    presenter.resized(25, 80);
    presenter.finish();
    ASSERT_EQ(outputs.size(), 3u) << "the screen, the repaint, the farewell";
    ModelTerminal terminal(25, false);
    terminal.feed(outputs[0]);
    terminal.feed(std::string(c.afterTheStop) + "\033C");
    terminal.feed(outputs[1]);
    expectShows(terminal, grid);
    EXPECT_EQ(terminal.cursorShown, c.cursor.visible);
    if (c.cursor.visible) {
      EXPECT_EQ(terminal.cursorShape, 'U');
      EXPECT_EQ(terminal.cursorRow(), 12);
      EXPECT_EQ(terminal.cursorColumn(), 40);
    }
  }
}

}  // namespace
}  // namespace garland
