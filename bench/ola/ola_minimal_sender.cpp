// ola_minimal_sender: the floor of bench/run's OLA latency: the least a
// sender can do, a StreamingClient that calls SendDmx from its own pacing
// thread, with the frames that ola_latency sends (see lamp_frame.h).
//
//   ola_minimal_sender PORT UNIVERSE COUNT INTERVAL_MS
//
// Sends COUNT frames, one every INTERVAL_MS, each of a byte different from
// the one before, printing "write BYTE NANOSECONDS" (CLOCK_MONOTONIC, just
// before the send) and "call NANOSECONDS" (how long SendDmx took), as
// ola_latency does.
#include <time.h>

#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/StreamingClient.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/lamps/lamp_frame.h"

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ola_minimal_sender PORT UNIVERSE COUNT INTERVAL_MS\n");
    return 2;
  }
  ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
  ola::client::StreamingClient::Options options;
  options.auto_start = false;
  options.server_port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  const auto universe = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const int count = std::atoi(argv[3]);
  const int intervalMs = std::atoi(argv[4]);
  ola::client::StreamingClient client(options);
  if (!client.Setup()) {
    std::fprintf(stderr, "ola_minimal_sender: cannot reach olad on port %u\n",
                 static_cast<unsigned>(options.server_port));
    return 1;
  }
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(i % 255 + 1);
    const garland::LampFrame channels = garland::frameOf(byte);
    const ola::DmxBuffer buffer(channels.data(), static_cast<unsigned>(channels.size()));
    const long long before = monotonicNs();
    if (!client.SendDmx(universe, buffer)) {
      std::fprintf(stderr, "ola_minimal_sender: olad went away\n");
      return 1;
    }
    const long long after = monotonicNs();
    std::printf("write %d %lld\ncall %lld\n", byte, before, after - before);
    next += std::chrono::milliseconds(intervalMs);
    std::this_thread::sleep_until(next);
  }
  std::fflush(stdout);
  // olad may close on the hang-up before it reads the last frame: give it time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client.Stop();
  return 0;
}
