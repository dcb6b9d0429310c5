// ola_latency: the lamp output through olad, timed from the port write on,
// for bench/run. The bytes take the program's own way (LampPort,
// SwitchOffGuard, the helper garland-ola and its OlaOutput) to LPT1's
// universe; a receiving client (the tests' ola_receiver) stamps their
// arrival.
//
//   ola_latency PORT UNIVERSE COUNT INTERVAL_MS
//
// Writes COUNT bytes, one every INTERVAL_MS, each different from the one
// before, printing "write BYTE NANOSECONDS" (CLOCK_MONOTONIC, just before
// the write) and "call NANOSECONDS" (how long the write took). Then prints
// "stalled?" and waits for a line on standard input (bench/run stops olad
// with SIGSTOP meanwhile), writes COUNT bytes more printing only "call ..."
// lines (none when the line is "end"), and ends with the lamps switched off.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "core/port_table.h"
#include "devices/lamp_port.h"
#include "platform/lamps/ola_module.h"
#include "platform/lamps/ola_output.h"
#include "platform/lamps/switch_off_guard.h"

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Writes `count` bytes; `stamp` prints the write lines.
void writeBytes(garland::LampPort& port, int count, int intervalMs, bool stamp) {
  const garland::PortIndex lpt1 = garland::PortIndex::all()[0];
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const int byte = i % 255 + 1;
    const long long before = monotonicNs();
    port.write(lpt1, byte);
    const long long after = monotonicNs();
    if (stamp) std::printf("write %d %lld\n", byte, before);
    std::printf("call %lld\n", after - before);
    next += std::chrono::milliseconds(intervalMs);
    std::this_thread::sleep_until(next);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ola_latency PORT UNIVERSE COUNT INTERVAL_MS\n");
    return 2;
  }
  const auto rpcPort = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  const auto universe = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const int count = std::atoi(argv[3]);
  const int intervalMs = std::atoi(argv[4]);
  try {
    const auto ola =
        garland::loadOlaOutput(garland::OlaSettings{universe, rpcPort}, GARLAND_OLA_HELPER);
    garland::SwitchOffGuard lamps(*ola);
    garland::LampPort port(lamps);
    writeBytes(port, count, intervalMs, true);
    std::printf("stalled?\n");
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
    if (std::strcmp(line, "end\n") != 0) writeBytes(port, count, intervalMs, false);
    lamps.switchOff();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ola_latency: %s\n", e.what());
    return 1;
  }
  return 0;
}
