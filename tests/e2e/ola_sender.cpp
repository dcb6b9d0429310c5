// ola_sender: a second lighting source for the tests, a client of olad that
// sends one universe a frame of eight channels, all of them VALUE, every
// EVERY_MS milliseconds until killed. "sending NANOSECONDS" (CLOCK_MONOTONIC)
// follows the first frame olad took. While olad is away it tries again
// every 20 ms.
//
//   ola_sender PORT UNIVERSE VALUE EVERY_MS
#include <time.h>

#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/StreamingClient.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: ola_sender PORT UNIVERSE VALUE EVERY_MS\n");
    return 2;
  }
  ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
  ola::client::StreamingClient::Options options;
  options.auto_start = false;  // never a system-wide olad of its own
  options.server_port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  const auto universe = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  std::array<std::uint8_t, 8> channels{};
  channels.fill(static_cast<std::uint8_t>(std::strtoul(argv[3], nullptr, 10)));
  const ola::DmxBuffer frame(channels.data(), static_cast<unsigned>(channels.size()));
  const std::chrono::milliseconds every(std::strtoul(argv[4], nullptr, 10));
  bool announced = false;
  for (;;) {
    ola::client::StreamingClient client(options);
    while (!client.Setup()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (client.SendDmx(universe, frame)) {
      if (!announced) {
        std::printf("sending %lld\n", monotonicNs());
        std::fflush(stdout);
        announced = true;
      }
      std::this_thread::sleep_for(every);
    }
  }
}
