#include "platform/ncurses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <stdexcept>
#include <string_view>

namespace garland {

namespace {

// The shortest time between two looks at stdin when readKey finds nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// How long a resize request may take to be followed before the notice shows.
constexpr int kResizeRequestWaitMs = 300;

// Cursor styles of the Ss capability.
constexpr int kBlockStyle = 2;
constexpr int kUnderlineStyle = 4;

bool isUtf8Codeset(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* p = codeset; *p != '\0'; ++p) {
    if (*p != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return name == "utf8";
}

// The user's locale for the character type when it is UTF-8, otherwise the
// plain UTF-8 one: the terminal is always written in UTF-8. Numbers keep the
// C conventions whatever the locale says.
void setUpLocale() {
  std::setlocale(LC_ALL, "");
  if (!isUtf8Codeset(nl_langinfo(CODESET))) {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.utf8");
  }
  std::setlocale(LC_NUMERIC, "C");
}

// The key code ncurses gives an extended key of the terminal, 0 when none.
int extendedKeyCode(const char* name) {
  const std::string s = terminfoString(name);
  if (s.empty()) return 0;
  const int code = key_defined(s.c_str());
  return code > 0 ? code : 0;
}

// What endwin would send, prepared for the signal handlers: attributes off,
// keypad back to local mode, the cursor visible in its own shape, the
// normal screen back.
std::string restoreSequence() {
  std::string out;
  out += withoutPadding(terminfoString("sgr0"));
  out += withoutPadding(terminfoString("rmkx"));
  out += withoutPadding(terminfoString("cnorm"));
  out += withoutPadding(terminfoString("Se"));
  const std::string rmcup = withoutPadding(terminfoString("rmcup"));
  out += rmcup.empty() ? std::string("\r\n") : rmcup;
  return out;
}

// The Ss style for a cursor that covers the scan lines first..last of the cell.
int cursorStyleFor(const Cursor& cursor) {
  if (cursor.firstLine > cursor.lastLine) return kBlockStyle;
  return cursor.lastLine - cursor.firstLine + 1 <= 2 ? kUnderlineStyle : kBlockStyle;
}

// Control strings of our own go straight to the terminal, after whatever
// ncurses has sent (putp would leave them in the stdio buffer until exit).
void writeRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

NcursesTerminal::NcursesTerminal() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  setUpLocale();
  termios saved{};
  if (tcgetattr(STDOUT_FILENO, &saved) != 0) {
    throw std::runtime_error("cannot read the terminal modes");
  }
  set_escdelay(25);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) throw std::runtime_error("cannot use the terminal type named by TERM");
  set_term(screen_);
  try {
    setUp(saved);
  } catch (...) {
    endwin();
    delscreen(screen_);
    throw;
  }
}

void NcursesTerminal::setUp(const termios& saved) {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  define_key("\033[1~", KEY_HOME);
  define_key("\033[4~", KEY_END);
  extendedKeys_.ctrlLeft = extendedKeyCode("kLFT5");
  extendedKeys_.ctrlRight = extendedKeyCode("kRIT5");
  extendedKeys_.ctrlEnd = extendedKeyCode("kEND5");
  extendedKeys_.ctrlHome = extendedKeyCode("kHOM5");
  if (has_colors()) {
    start_color();
    colours_ = ColourScheme(COLORS, COLOR_PAIRS);
    colours_.install();
  }
  codes_ = std::make_unique<TerminfoCodes>();
  cells_ = std::make_unique<CellOutput>(*codes_, penTable(colours_), codes_->lastCellScrolls());
  setStyle_ = terminfoString("Ss");
  resetStyle_ = terminfoString("Se");
  curs_set(0);
  cursorVisibility_ = 0;
  restore_ = std::make_unique<TerminalRestore>(STDOUT_FILENO, saved, restoreSequence());
}

NcursesTerminal::~NcursesTerminal() {
  restore_->disarm();
  handOverToCurses();
  curs_set(1);
  keypad(stdscr, FALSE);
  endwin();
  if (cursorStyle_ != 0) writeRaw(resetStyle_);
  restore_.reset();
  delscreen(screen_);
}

bool NcursesTerminal::largeEnough(int rows) const {
  return COLS >= ScreenGrid::kColumns && LINES >= rows;
}

void NcursesTerminal::present(const ScreenGrid& grid) {
  if (restore_->resizePending()) handleResize();
  const int rows = grid.rows();
  if (!largeEnough(rows)) waitForSize(rows);
  if (rows != frontRows_) repaintAll_ = true;
  if (repaintAll_) {
    front_.assign(static_cast<std::size_t>(rows) * ScreenGrid::kColumns, Cell{});
    frontRows_ = rows;
    // ncurses sends what it still holds (the set-up strings before the
    // first presentation, nothing after that); then the screen is cleared
    // and every cell follows.
    handOverToCurses();
    clearok(curscr, FALSE);
    refresh();
    cells_->forget();
    std::string clear;
    cells_->setPen(cells_->penOf(makeAttribute(7, 0)), clear);
    clear += codes_->clearScreen();
    writeRaw(clear);
    cells_->forget();
  }
  const int style = showCursor(grid.cursor);
  std::string out;
  cells_->update(grid, front_, repaintAll_, out);
  repaintAll_ = false;
  if (grid.cursor.visible) {
    const int row = std::clamp(grid.cursor.row, 1, frontRows_);
    const int column = std::clamp(grid.cursor.column, 1, ScreenGrid::kColumns);  // 81: pending
    cells_->moveCursor(row, column, out);
  }
  writeRaw(out);
  if (style != 0) setCursorStyle(style);
}

void NcursesTerminal::handOverToCurses() {
  // ncurses ends every refresh in its normal pen with the cursor where
  // stdscr's cursor stands, which is always the top-left corner.
  std::string out;
  cells_->setPen(cells_->penOf(makeAttribute(7, 0)), out);
  cells_->moveCursor(1, 1, out);
  writeRaw(out);
}

int NcursesTerminal::showCursor(const Cursor& cursor) {
  if (!cursor.visible) {
    if (cursorVisibility_ != 0) curs_set(0);
    cursorVisibility_ = 0;
    return 0;
  }
  const int style = cursorStyleFor(cursor);
  // Without Ss the terminal's "very visible" cursor stands in for the block.
  const int visibility = setStyle_.empty() && style == kBlockStyle ? 2 : 1;
  if (cursorVisibility_ != visibility) curs_set(visibility);
  cursorVisibility_ = visibility;
  return style;
}

void NcursesTerminal::setCursorStyle(int style) {
  if (style == cursorStyle_ || setStyle_.empty()) return;
  const char* sequence = tiparm(setStyle_.c_str(), style);
  if (sequence != nullptr) writeRaw(withoutPadding(sequence));
  cursorStyle_ = style;
}

std::optional<KeyCode> NcursesTerminal::readKey() {
  if (keys_.empty()) {
    if (!inputReady_ && !inputClosed_) {
      const auto now = Clock::now();
      if (now - lastPoll_ < kPollInterval) return std::nullopt;
      lastPoll_ = now;
      pollInput(0);
    }
    if (inputReady_) drainInput();
    if (keys_.empty()) return std::nullopt;
  }
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

void NcursesTerminal::waitForInput(std::chrono::milliseconds timeout) {
  if (!keys_.empty() || inputReady_) return;
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60'000);
  pollInput(static_cast<int>(ms));
}

void NcursesTerminal::beep() {
  ::beep();
}

void NcursesTerminal::setNumericKeypad() {
  handOverToCurses();
  refresh();  // keypad(TRUE) has gone out before
  cells_->forget();
  writeRaw("\033>");
  numericKeypad_ = true;
}

void NcursesTerminal::pollInput(int timeoutMs) {
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  const bool watchInput = !inputClosed_;
  if (watchInput) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  fds[count++] = {restore_->resizeFd(), POLLIN, 0};
  const int rc = ::poll(fds.data(), count, timeoutMs);
  if (rc > 0 && watchInput) {
    const short revents = fds[0].revents;
    if ((revents & POLLIN) != 0) inputReady_ = true;
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) inputClosed_ = true;
  }
  if (restore_->resizePending() || (rc > 0 && (fds[count - 1].revents & POLLIN) != 0)) {
    handleResize();
  }
}

void NcursesTerminal::drainInput() {
  inputReady_ = false;
  wint_t value = 0;
  int rc = 0;
  while ((rc = get_wch(&value)) != ERR) {
    const bool functionKey = rc == KEY_CODE_YES;
    if (functionKey && value == KEY_RESIZE) {
      repaintAll_ = true;
      continue;
    }
    if (const auto key = mapKey(static_cast<int>(value), functionKey, extendedKeys_)) {
      keys_.push_back(*key);
    }
  }
}

bool NcursesTerminal::handleResize() {
  if (!restore_->takeResize()) return false;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    // ncurses draws its resized windows at once, not at the next key read.
    handOverToCurses();
    resizeterm(size.ws_row, size.ws_col);
    refresh();
    cells_->forget();
  }
  // After a stop and a continue the shell may have put the keypad back in
  // its local mode: set the program's modes again before the next key.
  writeRaw(withoutPadding(terminfoString("smkx")));
  if (numericKeypad_) writeRaw("\033>");
  repaintAll_ = true;
  return true;
}

void NcursesTerminal::waitForSize(int rows) {
  if (requestedRows_ != rows) {
    requestedRows_ = rows;
    const std::string request = "\033[8;" + std::to_string(rows) + ";80t";
    writeRaw(request);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kResizeRequestWaitMs);
    while (!largeEnough(rows)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollInput(static_cast<int>(left.count()));
      if (inputReady_) drainInput();
    }
  }
  while (!largeEnough(rows)) {
    const std::string notice = "garland needs a terminal of at least 80 x " + std::to_string(rows) +
                               " (now " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                               ")";
    handOverToCurses();
    attrset(A_NORMAL);
    erase();
    mvaddstr(0, 0, notice.c_str());
    move(0, 0);
    if (cursorVisibility_ != 0) curs_set(0);
    cursorVisibility_ = 0;
    clearok(curscr, TRUE);  // what ncurses last sent is gone
    refresh();
    cells_->forget();
    pollInput(-1);
    if (inputReady_) drainInput();
  }
  repaintAll_ = true;
}

}  // namespace garland
