// Settings: playback speed and output port, kept in "speed.qz4" as one
// line: the port digit, then the speed text.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/port_table.h"

namespace garland {

class ShowLock;

class Settings {
 public:
  static constexpr std::string_view kFileName = "speed.qz4";

  // As FragmentTable: the file in `directory`, a journal in `journals`,
  // the saves asking `lock`.
  explicit Settings(const std::filesystem::path& directory = ".",
                    std::filesystem::path journals = {}, ShowLock* lock = nullptr);

  float speed = 0;
  float delayMultiplier = 0;      // floor(speed / 3)
  std::optional<PortIndex> port;  // none while no port is chosen

  // Sets the speed and the delay multiplier together.
  void setSpeed(float value);

  void load();
  // Rewrites the file with a new speed text, keeping its port digit.
  void saveSpeed(std::string_view speedText);
  // Rewrites the file with a new port digit, keeping its speed text.
  void savePort(char digit);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path journals_;
  ShowLock* lock_;
};

}  // namespace garland
