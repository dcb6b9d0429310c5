#include "platform/terminal/ncurses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/terminal/colours.h"
#include "platform/terminal/console_font.h"

namespace garland {

namespace {

// The shortest time between two looks at stdin when readKey finds nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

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
// The locale is set once, while the terminal is taken over and before its
// presenter thread starts; the threads already running (the lamp output's,
// the ending signals') never use it.
void setUpLocale() {
  std::setlocale(LC_ALL, "");                          // NOLINT(concurrency-mt-unsafe)
  if (!isUtf8Codeset(nl_langinfo(CODESET))) {          // NOLINT(concurrency-mt-unsafe)
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)  // NOLINT(concurrency-mt-unsafe)
      std::setlocale(LC_ALL, "C.utf8");                // NOLINT(concurrency-mt-unsafe)
  }
  std::setlocale(LC_NUMERIC, "C");  // NOLINT(concurrency-mt-unsafe)
}

// The key code ncurses gives an extended key of the terminal, 0 when none.
int extendedKeyCode(const char* name) {
  const std::string s = terminfoString(name);
  if (s.empty()) return 0;
  const int code = key_defined(s.c_str());
  return code > 0 ? code : 0;
}

// The Linux console reads what follows as UTF-8, or in its own 8-bit
// character set again.
constexpr std::string_view kConsoleUtf8 = "\033%G";
constexpr std::string_view kConsoleEightBit = "\033%@";

// What the Linux console has to be told about its character set: that the
// program writes UTF-8, and, at the end, that it was set up for an 8-bit
// character set. The keyboard's mode tells the latter: console-setup's
// setupcon switches display and keyboard together (ESC % @ with the
// keyboard's 8-bit mode K_XLATE, ESC % G with K_UNICODE).
struct ConsoleCharset {
  bool linuxConsole = false;
  bool eightBitBefore = false;
};

ConsoleCharset consoleCharset() {
  ConsoleCharset c;
  const char* name = termname();
  c.linuxConsole = name != nullptr && isLinuxConsole(name);
  int mode = 0;
  c.eightBitBefore =
      c.linuxConsole && ::ioctl(STDIN_FILENO, KDGKBMODE, &mode) == 0 && mode == K_XLATE;
  return c;
}

// What the end of the program sends, prepared for the signal handlers. CAN
// first: it ends a control sequence that the presenter may have left half
// sent. Then attributes off, keypad back to local mode, the cursor visible
// in its own shape, the normal screen back, the console's 8-bit character
// set where it had one.
std::string restoreSequence(bool eightBitConsole) {
  std::string out = "\030";
  out += withoutPadding(terminfoString("sgr0"));
  out += withoutPadding(terminfoString("rmkx"));
  out += withoutPadding(terminfoString("cnorm"));
  out += withoutPadding(terminfoString("Se"));
  const std::string rmcup = withoutPadding(terminfoString("rmcup"));
  out += rmcup.empty() ? std::string("\r\n") : rmcup;
  if (eightBitConsole) out += kConsoleEightBit;
  return out;
}

// What sets the terminal up again after a stop, the counterpart of the
// restore: the alternate screen, the keypad in its application mode, the
// cursor hidden until the repaint places it, the console reading UTF-8.
std::string setUpSequence(bool linuxConsole) {
  std::string out = linuxConsole ? std::string(kConsoleUtf8) : std::string();
  out += withoutPadding(terminfoString("smcup"));
  out += withoutPadding(terminfoString("smkx"));
  out += withoutPadding(terminfoString("civis"));
  return out;
}

}  // namespace

NcursesTerminal::NcursesTerminal() : writer_(STDOUT_FILENO) {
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
    presenter_.reset();
    if (input_ != nullptr) delwin(input_);
    endwin();
    delscreen(screen_);
    throw;
  }
}

void NcursesTerminal::setUp(const termios& saved) {
  raw();
  noecho();
  nonl();
  input_ = newpad(1, 1);
  if (input_ == nullptr) throw std::runtime_error("cannot set up the keyboard");
  // ncurses sends its set-up strings here and hides the cursor; curs_set
  // sends everything it still holds, so nothing of it is left to follow the
  // presenter's output.
  keypad(input_, TRUE);
  nodelay(input_, TRUE);
  curs_set(0);
  define_key("\033[1~", KEY_HOME);
  define_key("\033[4~", KEY_END);
  for (const KeypadSequence& k : kKeypadSequences) define_key(k.sequence, keypadCode(k.key));
  extendedKeys_.ctrlLeft = extendedKeyCode("kLFT5");
  extendedKeys_.ctrlRight = extendedKeyCode("kRIT5");
  extendedKeys_.ctrlEnd = extendedKeyCode("kEND5");
  extendedKeys_.ctrlHome = extendedKeyCode("kHOM5");

  const ColourScheme colours = has_colors()
                                   ? ColourScheme(terminfoNumber("colors"), terminfoNumber("pairs"))
                                   : ColourScheme(0, 0);
  codes_ = std::make_unique<TerminfoCodes>();
  // After newterm: the signal handlers take the place of ncurses' own (its
  // SIGTSTP handler leaves the screen even where the stop cannot take), and
  // the previous ones come back with the restore's end.
  const ConsoleCharset charset = consoleCharset();
  eightBitConsole_ = charset.eightBitBefore;
  restore_ = std::make_unique<TerminalRestore>(writer_, saved, restoreSequence(eightBitConsole_),
                                               setUpSequence(charset.linuxConsole));
  // The glyphs go out in UTF-8, whatever the console was set up for.
  if (charset.linuxConsole) writer_.write(kConsoleUtf8);
  if (!readSize()) {
    lines_ = LINES;
    columns_ = COLS;
  }
  DisplayCodes display = codes_->display();
  if (charset.linuxConsole) display.glyphs = consoleGlyphs(consoleFontMap(STDIN_FILENO));
  presenter_ = std::make_unique<ScreenPresenter>(
      *codes_, penTable(colours), codes_->lastCellScrolls(), std::move(display),
      [this](std::string_view bytes) { writer_.write(bytes); }, lines_, columns_,
      ScreenPresenter::kResizeGrace,
      [this](std::string_view bytes) { return writer_.tryWrite(bytes); });
}

NcursesTerminal::~NcursesTerminal() {
  presenter_->finish();
  restore_->disarm();
  // ncurses puts the modes, the keypad and the screen back.
  endwin();
  if (eightBitConsole_) writer_.write(kConsoleEightBit);
  presenter_.reset();
  restore_.reset();
  delwin(input_);
  delscreen(screen_);
}

bool NcursesTerminal::readSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  lines_ = size.ws_row;
  columns_ = size.ws_col;
  return true;
}

void NcursesTerminal::present(const ScreenGrid& grid) {
  if (restore_->resizePending()) handleResize();
  presenter_->present(grid);
}

bool NcursesTerminal::fits(int rows) {
  if (restore_->resizePending()) handleResize();
  return columns_ >= ScreenGrid::kColumns && lines_ >= rows;
}

void NcursesTerminal::setNoticeKeys(std::string_view text) {
  presenter_->setNoticeKeys(text);
}

std::optional<KeyCode> NcursesTerminal::readKey() {
  if (keys_.empty()) {
    if (!inputReady_ && !inputClosed_) {
      const auto now = Clock::now();
      if (now - lastPoll_ < kPollInterval) return std::nullopt;
      lastPoll_ = now;
      const std::chrono::nanoseconds none{0};
      pollInput(&none);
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
  if (timeout >= std::chrono::hours(24 * 365)) {
    pollInput(nullptr);
    return;
  }
  const std::chrono::nanoseconds limit = std::max(timeout, std::chrono::milliseconds(0));
  pollInput(&limit);
}

void NcursesTerminal::waitForInputUntil(Timer& timer, Timer::TimePoint deadline) {
  if (!keys_.empty() || inputReady_) return;
  const std::chrono::nanoseconds left =
      std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - timer.now()),
               std::chrono::nanoseconds(0));
  pollInput(&left);
}

void NcursesTerminal::beep() {
  presenter_->beep();
}

void NcursesTerminal::setNumericKeypad() {
  numLock_ = true;
}

void NcursesTerminal::pollInput(const std::chrono::nanoseconds* timeout) {
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  const bool watchInput = !inputClosed_;
  if (watchInput) fds[count++] = {STDIN_FILENO, POLLIN, 0};
  fds[count++] = {restore_->resizeFd(), POLLIN, 0};
  timespec limit{};
  if (timeout != nullptr) {
    limit.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
  }
  const int rc = ::ppoll(fds.data(), count, timeout != nullptr ? &limit : nullptr, nullptr);
  // A wait that ends with nothing to read counts as a poll: the key reads
  // right after it (the show's, at the end of a long pause) need none of
  // their own.
  if (rc == 0 && timeout != nullptr && timeout->count() > 0) lastPoll_ = Clock::now();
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
  while ((rc = wget_wch(input_, &value)) != ERR) {
    const bool functionKey = rc == KEY_CODE_YES;
    if (const auto key = mapKey(static_cast<int>(value), functionKey, extendedKeys_, numLock_)) {
      keys_.push_back(*key);
    }
  }
}

void NcursesTerminal::handleResize() {
  if (!restore_->takeResize()) return;
  readSize();
  // After a stop and a continue the shell may have put the keypad back in
  // its local mode and shown the cursor: the presenter sets them again and
  // repaints everything.
  presenter_->resized(lines_, columns_);
}

}  // namespace garland
