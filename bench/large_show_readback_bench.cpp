// The largest show read back: after a save (the edit and the add dialogs
// read the file back at once) and on Ins (the add dialog reads the show
// again before it asks). bench/run sets these beside a plain read of a
// file of the same size by bench/plain_read.
#include <benchmark/benchmark.h>

#include "bench_platform.h"
#include "files/data_file.h"
#include "files/fragment_table.h"

namespace garland::bench {
namespace {

constexpr std::size_t kShowBytes = DataFile::kLargestShow;

void BM_ReadBackAfterSave(benchmark::State& state) {
  BenchSystem s(largeShow(kShowBytes), "1030");
  FragmentTable& table = s.system.table;
  char lamp = '0';
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    state.PauseTiming();
    lamp = lamp == '0' ? '1' : '0';
    table.showText[kShowBytes / 2] = lamp;
    table.save();
    state.ResumeTiming();
    table.rebuild();
    if (table.showText[kShowBytes / 2] != lamp) {
      state.SkipWithError("the save did not reach the show read back");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kShowBytes));
}
BENCHMARK(BM_ReadBackAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadOnIns(benchmark::State& state) {
  BenchSystem s(largeShow(kShowBytes), "1030");
  FragmentTable& table = s.system.table;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    table.reload();
    benchmark::DoNotOptimize(table.entry(kShowBytes / 8));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kShowBytes));
}
BENCHMARK(BM_ReloadOnIns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace garland::bench
