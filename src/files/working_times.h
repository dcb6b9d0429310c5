// WorkingTimes: the eight entries of "times.qz4" (two numbers and a text
// each). They are read at start-up and kept; nothing else uses them.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace garland {

struct WorkingTimeEntry {
  float firstValue = 0;
  float secondValue = 0;
  std::string text;
  friend bool operator==(const WorkingTimeEntry&, const WorkingTimeEntry&) = default;
};

class WorkingTimes {
 public:
  static constexpr std::string_view kFileName = "times.qz4";

  explicit WorkingTimes(const std::filesystem::path& directory = ".");

  std::array<WorkingTimeEntry, 8> entries;

  void load();

 private:
  std::filesystem::path file_;
};

}  // namespace garland
