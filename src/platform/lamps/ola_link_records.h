// The records between garland and its OLA helper (the program garland-ola,
// which alone loads the OLA library). They go over a SOCK_SEQPACKET
// socketpair, one record a packet: the lamp bytes to the helper, its news
// back. The helper's end is its descriptor 3.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/port_table.h"

namespace garland {

inline constexpr int kOlaHelperLinkFd = 3;

// A byte written to a port: its place in the port table, and the byte. Or,
// with the port kAskForConfirmations, garland's wish to hear of olad's
// answers: the helper tells the count at once and after every answer from
// then on. Until then it keeps them to itself, so that garland is not woken
// for every frame of the show.
struct OlaByteRecord {
  static constexpr std::uint8_t kAskForConfirmations = 0xFF;
  std::uint8_t port = 0;
  std::uint8_t byte = 0;
};

struct OlaNewsRecord {
  enum Kind : std::uint8_t {
    kReady = 1,        // olad answered: frames go out from now on
    kUnreachable = 2,  // nothing listens on olad's port (the first start only)
    kNotOlad = 3,      // what listens does not answer as olad (the first start only)
    kConfirmed = 4,    // `confirmed`: the latest write of each port olad has taken
    kAsking = 5,       // the helper runs and asks olad (the first start only)
  };
  std::uint8_t kind = 0;
  std::array<std::uint8_t, 7> padding{};
  // Counted in the helper's own writes, from 1 (0: none yet).
  std::array<std::uint64_t, PortIndex::kCount> confirmed{};
};

// The start's reasons when olad does not answer.
inline std::string oladUnreachableMessage(std::uint16_t port) {
  return "cannot reach olad on 127.0.0.1 port " + std::to_string(port) +
         ": start it first (olad --daemon, or sudo systemctl start olad)";
}

inline std::string notOladMessage(std::uint16_t port) {
  return "port " + std::to_string(port) + " on 127.0.0.1 does not answer as olad";
}

}  // namespace garland
