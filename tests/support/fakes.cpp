/*
 * Drives a scripted run through two queues: later_ feeds keys_, and readKey drains keys_. Terminal
 * and timer work on each other, since a wait with a deadline sleeps on the timer and a sleep may
 * release the terminal's next batch. ScriptEnded, thrown by either, unwinds a program loop that
 * would otherwise wait for ever. ScratchDirectory stands apart and gives a test real files.
 */
#include "support/fakes.h"

#include "console/keyboard_buffer.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace garland::testing {

void FakeTimer::sleepUntil(TimePoint deadline) {
  // Checked before anything is recorded: with a budget of 3, the fourth call throws and leaves
  // both sleeps and the clock as they were.
  if (sleepBudget != 0 && sleeps.size() >= sleepBudget) throw ScriptEnded{};
  // A deadline already past is recorded as zero and still counts towards the budget; the clock
  // never goes back.
  sleeps.push_back(deadline > now_ ? deadline - now_ : Duration::zero());
  if (deadline > now_) now_ = deadline;
  if (releaseDuringSleeps != nullptr && releaseDuringSleeps->keysLeft() == 0)
    releaseDuringSleeps->releaseLater();
}

void FakeTerminal::present(const ScreenGrid& grid) {
  shown = grid;
  ++presents;
}

std::optional<KeyCode> FakeTerminal::readKey() {
  keyReadDepth.note();
  if (keys_.empty()) return std::nullopt;
  const KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

std::size_t FakeTerminal::keysLeft() const {
  return keys_.size() + (reader != nullptr ? reader->keysWaiting() : 0);
}

void FakeTerminal::waitForInput(std::chrono::milliseconds timeout) {
  timeouts.push_back(timeout);
  // Looks at keys_ alone, while waitForInputUntil asks keysLeft, which also counts the keys held
  // by the reader.
  if (keys_.empty()) releaseLater();
  ++waits;
  if (keys_.empty()) {
    // Idle waits add up over the whole run and a key does not reset them: with 2 allowed, the
    // third throws.
    if (idleWaits_ >= idleWaitsAllowed) throw ScriptEnded{};
    ++idleWaits_;
  }
}

void FakeTerminal::waitForInputUntil(Timer& timer, Timer::TimePoint deadline) {
  if (keysLeft() == 0) releaseLater();
  ++waits;
  if (keys_.empty()) timer.sleepUntil(deadline);
}

void FakeTerminal::type(std::string_view cp866Text) {
  for (const char c : cp866Text) keys_.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
}

void FakeTerminal::typeLater(std::string_view cp866Text) {
  for (const char c : cp866Text) pressLater(KeyCode::character(static_cast<std::uint8_t>(c)));
}

bool FakeTerminal::releaseLater() {
  while (!later_.empty()) {
    // Taken off the queue before it runs, so an action may itself queue further items.
    LaterItem item = std::move(later_.front());
    later_.pop_front();
    if (!item.action) {
      keys_.insert(keys_.end(), item.batch.begin(), item.batch.end());
      return true;
    }
    item.action();
  }
  return false;
}

std::vector<std::uint8_t> FakePort::bytes() const {
  std::vector<std::uint8_t> out;
  for (const auto& w : writes) out.push_back(w.second);
  return out;
}

std::vector<int> FakeSound::frequencies() const {
  std::vector<int> out;
  for (const auto& e : events)
    if (e.hertz >= 0) out.push_back(e.hertz);
  return out;
}

ScratchDirectory::ScratchDirectory() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    name << "garland-test-" << std::hex << rd() << rd();
    path_ = base / name.str();
    // False means the name is already taken, so another is drawn; a real failure throws and ends
    // the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ec;
  // A test may have taken rights away from the directory, which would stop its removal. The
  // error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

std::string ScratchDirectory::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDirectory::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

}  // namespace garland::testing
