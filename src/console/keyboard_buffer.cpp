/*
 * Queues typed keys between the Terminal and the loops that read them, presenting the Screen along
 * the way. Polls and look-ahead first empty the terminal into the queue through takeTypedKeys,
 * which applies the bound only while a Busy object lives. nextPollsMiss and skipPolls work as a
 * pair that stands in for a run of polls.
 */
#include "console/keyboard_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

#include "console/screen.h"

namespace garland {

KeyboardBuffer::KeyboardBuffer(Terminal& terminal, Timer& timer, Screen& screen)
    : terminal_(terminal), timer_(timer), screen_(screen) {}

KeyboardBuffer::Busy::Busy(KeyboardBuffer& keys) : keys_(keys) {
  ++keys_.busy_;
}

// Only the outermost object takes keys, and it does so before lowering the count, since at zero
// the bound would no longer apply.
KeyboardBuffer::Busy::~Busy() {
  // What piled up while busy is held to the bound before the program waits
  // for keys again.
  if (keys_.busy_ == 1) keys_.takeTypedKeys();
  --keys_.busy_;
}

void KeyboardBuffer::takeTypedKeys() {
  while (const std::optional<KeyCode> typed = terminal_.readKey()) {
    // The bound stops additions but removes nothing: 20 keys queued before the busy time all stay,
    // and new ones are dropped until fewer than 15 remain.
    if (!busy() || keys_.size() < kCapacity) keys_.push_back(*typed);
  }
}

KeyCode KeyboardBuffer::pollKey() {
  screen_.presentIfDue();
  takeTypedKeys();
  if (!screen_.isShown()) {
    if (noticeKeys_.empty()) return {};
    // Only the keys the notice names work there.
    while (!keys_.empty()) {
      const KeyCode key = keys_.front();
      keys_.pop_front();
      if (std::find(noticeKeys_.begin(), noticeKeys_.end(), key) != noticeKeys_.end()) return key;
    }
    return {};
  }
  if (keys_.empty()) return {};
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyboardBuffer::isKeyWaiting(KeyCode key) {
  takeTypedKeys();
  if (!screen_.isShown()) return false;
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

bool KeyboardBuffer::nextPollsMiss(KeyCode key, std::size_t polls) {
  takeTypedKeys();
  if (!screen_.isShown()) return false;
  // Polls beyond the queued keys would read nothing, so they count as misses. With `key` third in
  // the queue, two polls miss it and three do not.
  const auto end = keys_.begin() + static_cast<std::ptrdiff_t>(std::min(polls, keys_.size()));
  return std::find(keys_.begin(), end, key) == end;
}

void KeyboardBuffer::skipPolls(std::size_t polls) {
  screen_.presentIfDue();
  // No keys are taken from the terminal first, because a new one could fall within the erased
  // range without nextPollsMiss having looked at it.
  keys_.erase(keys_.begin(),
              keys_.begin() + static_cast<std::ptrdiff_t>(std::min(polls, keys_.size())));
}

void KeyboardBuffer::setSizeNoticeKeys(std::string_view text, std::vector<KeyCode> keys) {
  noticeKeys_ = std::move(keys);
  terminal_.setNoticeKeys(text);
}

void KeyboardBuffer::waitForInput() {
  screen_.present();
  terminal_.waitForInput(Terminal::kNoTimeout);
  screen_.restartFrame();
}

void KeyboardBuffer::waitForInput(Timer::Duration longest) {
  screen_.present();
  // Whole milliseconds, rounded up: the wait never ends before `longest`.
  terminal_.waitForInput(std::chrono::ceil<std::chrono::milliseconds>(longest));
  screen_.restartFrame();
}

void KeyboardBuffer::waitForInputUntil(Timer::TimePoint deadline) {
  screen_.present();
  terminal_.waitForInputUntil(timer_, deadline);
  screen_.restartFrame();
}

}  // namespace garland
