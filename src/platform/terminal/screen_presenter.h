// ScreenPresenter: the one writer of the terminal's output. present() hands
// it the newest screen and returns at once. When the terminal takes the
// bytes at once, present() itself brings the terminal from what it shows to
// that screen (through CellOutput), so that its thread need not wake; what
// the terminal does not take at once, the presenter's own thread sends,
// blocking on the terminal for as long as the terminal takes to read.
// Screens handed over meanwhile are merged into the next output: what is
// lost is only pictures in between, never anything of the newest screen. It also
// draws the notice of a window too small for the screen, shapes, shows and
// places the cursor, rings the bell, and sends the keypad mode and the
// cursor again after a resize or a continue.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "boundary/screen_grid.h"
#include "platform/terminal/cell_output.h"

namespace garland {

// The control strings the presenter sends besides those of the cells.
struct DisplayCodes {
  std::string clear;              // the whole screen, the cursor to the top-left corner
  std::string hideCursor;         // civis
  std::string showCursor;         // cnorm
  std::string veryVisibleCursor;  // cvvis, after cnorm; empty when the terminal has none
  std::string underlineCursor;    // a cursor shape (Ss 4); empty when the terminal has none
  std::string blockCursor;        // Ss 2
  std::string ownCursorShape;     // Se: the terminal's own shape again
  std::string ringBell;
  std::string keypadMode;  // smkx
  // Clearing fills the screen with the background colour in force (bce).
  bool clearsInPen = false;
  // What the cells' glyphs are sent as.
  GlyphTable glyphs = unicodeGlyphs();
};

class ScreenPresenter {
 public:
  using Write = std::function<void(std::string_view)>;
  // Sends what the terminal takes without waiting and returns how many of
  // the bytes it took.
  using TryWrite = std::function<std::size_t(std::string_view)>;

  // How long a resize request may take to be followed before the notice shows.
  static constexpr std::chrono::milliseconds kResizeGrace{300};

  // `write` sends bytes to the terminal, blocking until it has taken them
  // all; it is called on the presenter's thread only. `tryWrite`, when
  // given, lets the callers of present(), resized() and beep() send the
  // output themselves while the thread is idle; the two are never called at
  // the same time. The terminal starts `lines` x `columns` in size, with the
  // cursor hidden.
  ScreenPresenter(const ControlCodes& codes, const std::array<Pen, 256>& pens, bool lastCellScrolls,
                  DisplayCodes display, Write write, int lines, int columns,
                  std::chrono::milliseconds resizeGrace = kResizeGrace, TryWrite tryWrite = {});
  // finish(), if it was not called.
  ~ScreenPresenter();
  ScreenPresenter(const ScreenPresenter&) = delete;
  ScreenPresenter& operator=(const ScreenPresenter&) = delete;

  // The newest screen, with its cursor. Copies it and returns.
  void present(const ScreenGrid& grid);
  // The terminal's size now. Everything is sent again, after the keypad
  // mode, the cursor's visibility and shape included (a resize, or a
  // continue after a stop: the shell may have changed them all).
  void resized(int lines, int columns);
  void beep();
  // The line under the size notice that names the keys working there;
  // empty for none.
  void setNoticeKeys(std::string_view text);
  // Sends what is still to go, puts back the terminal's own pen and cursor,
  // and ends the thread.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;

  // What present() and the others leave for the thread, under mutex_.
  struct Inbox {
    ScreenGrid grid{25};
    bool newGrid = false;
    int lines = 0;
    int columns = 0;
    bool resized = false;
    int bells = 0;
    std::string noticeKeys;
    bool noticeKeysChanged = false;
    bool finishing = false;
  };

  void run();
  // Sends the news of the inbox from the calling thread when the terminal
  // takes it at once and nobody else is sending; otherwise wakes the thread.
  // Called with `lock` held; returns with it released.
  void deliver(std::unique_lock<std::mutex>& lock);
  static bool hasNews(const Inbox& inbox);
  // Takes what the inbox holds into the thread's own state; false when
  // there was nothing.
  bool take(Inbox& inbox);
  // The bytes that bring the terminal to the newest screen (or notice).
  std::string render();
  void renderNotice(std::string& out);
  void renderScreen(std::string& out);
  std::string farewell();
  bool fits() const;

  std::mutex mutex_;
  std::condition_variable wake_;
  Inbox inbox_;
  // Set while a thread renders and sends: the thread's own state below then
  // belongs to it alone.
  bool sending_ = false;
  // What a caller's output left for the thread to send before anything else.
  std::string pending_;

  // The thread's own state.
  CellOutput cells_;
  DisplayCodes display_;
  Write write_;
  TryWrite tryWrite_;
  ScreenGrid target_{25};    // the newest screen
  std::vector<Cell> front_;  // what the terminal shows of it
  int frontRows_ = 0;        // 0: unknown, everything goes out again
  int lines_;
  int columns_;
  std::chrono::milliseconds resizeGrace_;
  int bells_ = 0;
  bool keypadAgain_ = false;
  std::string noticeKeys_;
  std::string noticeShown_;  // the notice on the screen, empty when the screen shows
  int requestedRows_ = 0;    // the rows of the last resize request sent
  std::optional<Clock::time_point> noticeDue_;
  static constexpr int kUnknown = -1;  // what the terminal shows is not known
  int visibility_ = 0;                 // 0 hidden, 1 normal, 2 very visible
  int shape_ = 0;                      // the Ss style in force, 0 = the terminal's own
  std::thread thread_;
};

}  // namespace garland
