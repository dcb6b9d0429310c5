// PortTable: the three output ports the operator can choose.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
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

// A port's place in the port table: LPT1 0, LPT2 1, LPT3 2. Only the table
// hands one out, so an index in hand always names a port of the table. The
// port is resolved once, from its digit, when the settings file or the port
// dialog chooses it; the way of a lamp byte and every output beneath take
// the index.
class PortIndex {
 public:
  static constexpr std::size_t kCount = kPortTable.size();

  // The index of the port the settings file and the port dialog name by
  // `digit`, none for any other character.
  static constexpr std::optional<PortIndex> ofDigit(char digit) {
    for (std::size_t i = 0; i < kCount; ++i)
      if (kPortTable[i].digit == digit) return PortIndex(i);
    return std::nullopt;
  }
  // Every port of the table, LPT1 first.
  static constexpr std::array<PortIndex, kCount> all() {
    return {PortIndex(0), PortIndex(1), PortIndex(2)};
  }

  constexpr std::size_t value() const { return value_; }
  constexpr const PortEntry& entry() const { return kPortTable[value_]; }
  friend constexpr bool operator==(PortIndex, PortIndex) = default;

 private:
  constexpr explicit PortIndex(std::size_t value) : value_(value) {}
  std::size_t value_;
};

}  // namespace garland
