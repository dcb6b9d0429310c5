// The player at speed 0 (no pause): fragments a second with the lamp byte
// written, the strip, the fragment number and the clock box kept current,
// the real monotonic clock and local time, and the screen presenting at
// most about 60 times a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_platform.h"

namespace garland::bench {
namespace {

std::string demoShow() {
  const std::filesystem::path file = std::filesystem::path(GARLAND_DEMO_DIR) / "data_1.qz4";
  std::string text(std::filesystem::file_size(file), '\0');
  std::ifstream(file, std::ios::binary)
      .read(text.data(), static_cast<std::streamsize>(text.size()));
  return text.substr(0, text.find('\r'));
}

void BM_PlayNoPause(benchmark::State& state) {
  // LPT1, speed 0: delay multiplier 0, no pauses.
  BenchSystem s(demoShow(), "1000");
  constexpr long long kLampFragments = 28LL * 100;
  long long lampBytes = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    const long long before = s.port.writes;
    // One read of the terminal per lamp fragment: with no key typed, the
    // fragment's polls cannot read SPACE and take nothing more from it.
    s.terminal.spaceAfter(kLampFragments);
    s.system.player.delayValue = 300;
    s.system.player.play();
    lampBytes += s.port.writes - before;
  }
  if (lampBytes != state.iterations() * kLampFragments) {
    state.SkipWithError("the show did not play the expected fragments");
  }
  state.SetItemsProcessed(lampBytes);
  state.counters["presents_per_s"] =
      benchmark::Counter(static_cast<double>(s.terminal.presents), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayNoPause)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace garland::bench
