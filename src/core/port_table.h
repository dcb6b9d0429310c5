// PortTable: the three output ports the operator can choose.
#pragma once

#include <array>
#include <string_view>

namespace garland {

struct PortEntry {
  char digit;             // how the settings file and the port dialog name it
  std::string_view name;  // what the port box shows
  int address;            // I/O address of the data register
};

inline constexpr std::array<PortEntry, 3> kPortTable{{
    {'1', "LPT1", 888},
    {'2', "LPT2", 632},
    {'3', "LPT3", 956},
}};

constexpr const PortEntry* findPortByAddress(int address) {
  for (const auto& p : kPortTable)
    if (p.address == address) return &p;
  return nullptr;
}

constexpr const PortEntry* findPortByDigit(char digit) {
  for (const auto& p : kPortTable)
    if (p.digit == digit) return &p;
  return nullptr;
}

}  // namespace garland
