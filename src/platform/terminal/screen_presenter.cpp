/*
 * Turns screens, resizes, bells and notice keys into one ordered stream of terminal bytes. Callers
 * leave news in an inbox under the mutex; whoever then sets sending_, the caller or the thread,
 * moves the news into the drawing state, renders with the mutex released and sends. Bytes a caller
 * could not get rid of go to pending_, which the thread writes before it renders anything newer.
 * Rendering compares the newest screen with what the terminal shows, or draws a size notice when
 * the window is too small. Finishing lets the remaining news out first, then sends the farewell.
 */
#include "platform/terminal/screen_presenter.h"

#include <algorithm>
#include <utility>

#include "platform/process/quiet_thread.h"

namespace garland {

namespace {

constexpr int kColumns = ScreenGrid::kColumns;

// Cursor styles of the Ss capability.
constexpr int kBlockShape = 2;
constexpr int kUnderlineShape = 4;

// The Ss style for a cursor that covers the scan lines first..last of the cell.
int shapeFor(const Cursor& cursor) {
  if (cursor.firstLine > cursor.lastLine) return kBlockShape;
  return cursor.lastLine - cursor.firstLine + 1 <= 2 ? kUnderlineShape : kBlockShape;
}

}  // namespace

ScreenPresenter::ScreenPresenter(const ControlCodes& codes, const std::array<Pen, 256>& pens,
                                 bool lastCellScrolls, DisplayCodes display, Write write, int lines,
                                 int columns, std::chrono::milliseconds resizeGrace,
                                 TryWrite tryWrite)
    : cells_(codes, pens, lastCellScrolls, display.glyphs),
      display_(std::move(display)),
      write_(std::move(write)),
      tryWrite_(std::move(tryWrite)),
      lines_(lines),
      columns_(columns),
      resizeGrace_(resizeGrace) {
  inbox_.lines = lines;
  inbox_.columns = columns;
  // Started last, because run() uses the inbox and the drawing state at once; the inbox size set
  // above needs no lock for the same reason.
  thread_ = startQuietThread([this] { run(); });
}

ScreenPresenter::~ScreenPresenter() {
  finish();
}

void ScreenPresenter::present(const ScreenGrid& grid) {
  std::unique_lock lock(mutex_);
  inbox_.grid = grid;
  inbox_.newGrid = true;
  deliver(lock);
}

void ScreenPresenter::resized(int lines, int columns) {
  std::unique_lock lock(mutex_);
  inbox_.lines = lines;
  inbox_.columns = columns;
  inbox_.resized = true;
  deliver(lock);
}

void ScreenPresenter::beep() {
  std::unique_lock lock(mutex_);
  ++inbox_.bells;
  deliver(lock);
}

void ScreenPresenter::setNoticeKeys(std::string_view text) {
  std::unique_lock lock(mutex_);
  // The inbox keeps a copy of the text in force, so repeating it causes no output and no wake-up.
  if (inbox_.noticeKeys == text && !inbox_.noticeKeysChanged) return;
  inbox_.noticeKeys = std::string(text);
  inbox_.noticeKeysChanged = true;
  deliver(lock);
}

void ScreenPresenter::finish() {
  // A second call, such as the destructor's after an explicit finish(), finds the thread joined
  // and does nothing.
  if (!thread_.joinable()) return;
  {
    const std::scoped_lock lock(mutex_);
    inbox_.finishing = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool ScreenPresenter::hasNews(const Inbox& inbox) {
  return inbox.newGrid || inbox.resized || inbox.bells > 0 || inbox.noticeKeysChanged ||
         inbox.finishing;
}

void ScreenPresenter::deliver(std::unique_lock<std::mutex>& lock) {
  // Unsent bytes may end inside a control sequence, so nothing new may be sent ahead of pending_.
  // Once finishing is set, the drawing state is left to the thread, which reads it for the
  // farewell without the lock.
  if (!tryWrite_ || sending_ || !pending_.empty() || inbox_.finishing) {
    // The thread sends it, after what it is sending now.
    lock.unlock();
    wake_.notify_one();
    return;
  }
  // From here until it is cleared, this flag and not the mutex guards the drawing state, so other
  // callers can still leave news while this one renders and sends.
  sending_ = true;
  take(inbox_);
  lock.unlock();
  const std::string out = render();
  const std::size_t sent = out.empty() ? 0 : tryWrite_(out);
  lock.lock();
  sending_ = false;
  // Keeps the tail only: of 100 bytes with 60 taken, the last 40 are left for the thread.
  if (sent < out.size()) pending_.assign(out, sent);
  // The thread takes over what is left, news that came meanwhile and the
  // notice's grace.
  const bool forThread = !pending_.empty() || hasNews(inbox_) || noticeDue_.has_value();
  lock.unlock();
  if (forThread) wake_.notify_one();
}

bool ScreenPresenter::take(Inbox& inbox) {
  bool any = false;
  if (inbox.newGrid) {
    // The inbox is left with the older screen, which is not read again before present() overwrites
    // it.
    std::swap(target_, inbox.grid);
    inbox.newGrid = false;
    any = true;
  }
  if (inbox.resized) {
    lines_ = inbox.lines;
    columns_ = inbox.columns;
    inbox.resized = false;
    keypadAgain_ = true;
    // Zero matches no screen's row count, so the next renderScreen clears and repaints; the
    // emptied noticeShown_ likewise lets an unchanged notice go out again.
    frontRows_ = 0;
    noticeShown_.clear();
    // After a stop the terminal's own cursor is back: its visibility and
    // shape are sent again.
    visibility_ = kUnknown;
    shape_ = kUnknown;
    any = true;
  }
  if (inbox.bells > 0) {
    bells_ += inbox.bells;
    inbox.bells = 0;
    any = true;
  }
  if (inbox.noticeKeysChanged) {
    noticeKeys_ = std::move(inbox.noticeKeys);
    // Copied back so that setNoticeKeys can compare the next text with the one in force.
    inbox.noticeKeys = noticeKeys_;
    inbox.noticeKeysChanged = false;
    any = true;
  }
  return any;
}

void ScreenPresenter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (sending_) {
      // A caller is sending; it wakes this thread when it leaves anything.
      wake_.wait(lock);
      continue;
    }
    sending_ = true;
    std::string out = std::move(pending_);
    pending_.clear();
    // Leftover bytes go out alone; news is taken on the next pass, when the terminal has them all.
    if (out.empty()) {
      bool due = take(inbox_);
      if (!due && noticeDue_ && Clock::now() >= *noticeDue_) due = true;
      if (!due) {
        sending_ = false;
        // Looked at only when no news is left, so a screen handed over just before finish() is
        // still sent.
        if (inbox_.finishing) break;
        if (noticeDue_) {
          // A copy, since the wait releases the mutex and a caller's render may reset noticeDue_
          // meanwhile.
          const Clock::time_point until = *noticeDue_;
          wake_.wait_until(lock, until);
        } else {
          wake_.wait(lock);
        }
        continue;
      }
      lock.unlock();
      out = render();
    } else {
      lock.unlock();
    }
    // Written without the mutex: a terminal that does not read holds up this thread, not the
    // callers.
    if (!out.empty()) write_(out);
    lock.lock();
    sending_ = false;
  }
  lock.unlock();
  write_(farewell());
}

bool ScreenPresenter::fits() const {
  return columns_ >= kColumns && lines_ >= target_.rows();
}

std::string ScreenPresenter::render() {
  std::string out;
  for (; bells_ > 0; --bells_) out += display_.ringBell;
  if (keypadAgain_) {
    out += display_.keypadMode;
    keypadAgain_ = false;
  }
  if (fits()) {
    // A deadline left in the past would count as due on every pass of run(), which would then
    // never sleep.
    noticeDue_.reset();
    renderScreen(out);
  } else {
    renderNotice(out);
  }
  return out;
}

void ScreenPresenter::renderNotice(std::string& out) {
  const int rows = target_.rows();
  // One request for each change of row count: a window that stays too small, or is made small
  // again, is not asked repeatedly.
  if (requestedRows_ != rows) {
    // Terminals that follow the request resize at once; the notice waits a
    // moment for them.
    requestedRows_ = rows;
    out += "\033[8;" + std::to_string(rows) + ";" + std::to_string(kColumns) + "t";
    noticeDue_ = Clock::now() + resizeGrace_;
    return;
  }
  if (noticeDue_ && Clock::now() < *noticeDue_) return;
  noticeDue_.reset();

  std::vector<std::string> lines = {"garland needs a terminal of at least 80 x " +
                                    std::to_string(rows) + " (now " + std::to_string(columns_) +
                                    " x " + std::to_string(lines_) + ")"};
  if (!noticeKeys_.empty()) lines.push_back(noticeKeys_);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  // Size, rows and keys are all part of the text, so an equal text means the notice on the screen
  // is still right.
  if (text == noticeShown_) return;
  noticeShown_ = text;
  frontRows_ = 0;  // the screen is gone: everything goes out again

  if (visibility_ != 0) out += display_.hideCursor;
  visibility_ = 0;
  cells_.forget();
  cells_.setPen(cells_.penOf(makeAttribute(7, 0)), out);
  out += display_.clear;
  cells_.cursorAt(1, 1);
  for (int i = 0; i < static_cast<int>(lines.size()) && i < lines_; ++i) {
    // Clipped to the window, so that nothing wraps or scrolls.
    const int room = i + 1 == lines_ ? columns_ - 1 : columns_;
    // In a window of 60 x 1 the only line is cut to 59 characters. With no columns the room would
    // be -1, which the max turns into 0 before the unsigned cast.
    cells_.moveCursor(i + 1, 1, out);
    out +=
        lines[static_cast<std::size_t>(i)].substr(0, static_cast<std::size_t>(std::max(room, 0)));
  }
  cells_.forget();
}

void ScreenPresenter::renderScreen(std::string& out) {
  const Cursor& cursor = target_.cursor;
  // Hidden before the cells are drawn, while a visible cursor is placed and shown only after them.
  if (!cursor.visible && visibility_ != 0) {
    out += display_.hideCursor;
    visibility_ = 0;
  }
  bool everything = false;
  if (frontRows_ != target_.rows()) {
    // A full repaint: from a cleared screen, on which the cells that the
    // clearing leaves as they should be need not be sent.
    noticeShown_.clear();
    cells_.forget();
    const Cell blank{' ', makeAttribute(7, 0)};
    cells_.setPen(cells_.penOf(blank.attr), out);
    out += display_.clear;
    cells_.cursorAt(1, 1);
    frontRows_ = target_.rows();
    front_.assign(static_cast<std::size_t>(frontRows_) * kColumns, blank);
    // Where clearing does not fill with the pen's background, front_ cannot be relied on to match
    // the screen, so every cell is sent.
    everything = !display_.clearsInPen;
  }
  cells_.update(target_, front_, everything, out);
  if (!cursor.visible) return;

  const int row = std::clamp(cursor.row, 1, frontRows_);
  const int column = std::clamp(cursor.column, 1, kColumns);  // 81: pending
  cells_.moveCursor(row, column, out);
  const int shape = shapeFor(cursor);
  // Without a shape of its own the terminal's "very visible" cursor stands
  // in for the block.
  const bool shaped = !display_.blockCursor.empty();
  const int visibility =
      !shaped && shape == kBlockShape && !display_.veryVisibleCursor.empty() ? 2 : 1;
  // The normal cursor goes first even for the very visible one, so a change between 1 and 2 works
  // in both directions.
  if (visibility != visibility_) {
    out += display_.showCursor;
    if (visibility == 2) out += display_.veryVisibleCursor;
    visibility_ = visibility;
  }
  if (shaped && shape != shape_) {
    out += shape == kBlockShape ? display_.blockCursor : display_.underlineCursor;
    shape_ = shape;
  }
}

std::string ScreenPresenter::farewell() {
  std::string out;
  for (; bells_ > 0; --bells_) out += display_.ringBell;
  cells_.setPen(Pen{}, out);
  if (visibility_ != 1) out += display_.showCursor;
  // Also true for kUnknown, so after a resize or continue the terminal's own shape is asked for
  // again.
  if (shape_ != 0) out += display_.ownCursorShape;
  return out;
}

}  // namespace garland
