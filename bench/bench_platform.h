// Stand-ins for the benchmarks: a terminal that keeps a front buffer like
// the real one but sends nothing, with scripted keys and a SPACE after a set
// number of polls; a port that keeps the last byte; keyboard flags that stay
// as they are; and a scratch directory holding a set of data files.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/system.h"
#include "boundary/keyboard.h"
#include "boundary/terminal.h"
#include "devices/lamp_port.h"
#include "platform/process/system_clock.h"
#include "platform/sound/sound_output.h"

namespace garland::bench {

class BenchTerminal final : public Terminal {
 public:
  // Compares every cell with the front buffer and copies the changed ones,
  // the work the real terminal does before it sends anything.
  void present(const ScreenGrid& grid) override;
  std::optional<KeyCode> readKey() override;
  void waitForInput(std::chrono::milliseconds) override {}
  void waitForInputUntil(Timer& timer, Timer::TimePoint deadline) override {
    timer.sleepUntil(deadline);
  }
  void beep() override {}
  bool fits(int) override { return true; }
  void setNoticeKeys(std::string_view) override {}

  // Typed keys, served before anything else.
  void type(std::string_view text);
  void press(KeyCode key) { keys_.push_back(key); }
  // An empty poll answers nothing until `polls` polls have passed, then SPACE.
  void spaceAfter(long long polls) { pollsLeft_ = polls; }

  long long presents = 0;
  std::size_t changedCells = 0;

 private:
  std::deque<KeyCode> keys_;
  long long pollsLeft_ = -1;
  std::vector<Cell> front_;
};

class NullKeyboard final : public Keyboard {
 public:
  void setNumLock() override {}
};

class LastBytePort final : public PortOutput {
 public:
  void writeData(PortIndex, std::uint8_t byte) override {
    last = byte;
    ++writes;
  }
  std::uint8_t last = 0;
  long long writes = 0;
};

// A fresh directory with the three data files, removed at the end.
class DataDirectory {
 public:
  DataDirectory(std::string_view show, std::string_view settings);
  ~DataDirectory();
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A show text of `bytes` characters: a delay fragment, then lamp fragments.
std::string largeShow(std::size_t bytes);

// The whole program's single instances over the stand-ins, the real
// monotonic clock and the real local time, with the data files loaded.
struct BenchSystem {
  BenchSystem(std::string_view show, std::string_view settings);

  DataDirectory data;
  BenchTerminal terminal;
  LastBytePort port;
  SilentSound sound;
  SystemTimeSource wallClock;
  SystemTimer timer;
  NullKeyboard keyboard;
  System system;
};

}  // namespace garland::bench
