// The large show: loading a 1 MiB fragment file, redrawing the editor's list
// over it, and one edit that saves the file and reads it back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_platform.h"
#include "editor/fragment_editor.h"

namespace garland::bench {
namespace {

constexpr std::size_t kLargeShowBytes = 1 << 20;

void BM_LoadLargeShow(benchmark::State& state) {
  BenchSystem s(largeShow(kLargeShowBytes), "1030");
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    s.system.table.rebuild();
    benchmark::DoNotOptimize(s.system.table.entry(1000));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLargeShowBytes));
}
BENCHMARK(BM_LoadLargeShow)->Unit(benchmark::kMillisecond);

void BM_RedrawLargeList(benchmark::State& state) {
  BenchSystem s(largeShow(kLargeShowBytes), "1030");
  Screen& screen = s.system.screen;
  screen.setTextMode(43);
  FragmentEditor editor(s.system.context);
  editor.reset();
  float top = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    // A different page each time, so that the cells really change.
    top = top > 200000 ? 0 : top + 18;
    editor.topNumber = top;
    editor.redrawList();
    screen.present();
  }
  state.counters["changed_cells"] = benchmark::Counter(static_cast<double>(s.terminal.changedCells),
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RedrawLargeList)->Unit(benchmark::kMillisecond);

// R's dialog with the typed fragment number and replacement, the save and
// the read-back, and the list redrawn from the table read back.
void BM_EditSaveReadBack(benchmark::State& state) {
  BenchSystem s(largeShow(kLargeShowBytes), "1030");
  Screen& screen = s.system.screen;
  screen.setTextMode(43);
  FragmentEditor editor(s.system.context);
  editor.reset();
  bool lit = false;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    lit = !lit;
    s.terminal.type("131000\r");
    s.terminal.type(lit ? "1111\r" : "0000\r");
    if (editor.editFragment() != FragmentEditor::Reentry::kRedrawList) {
      state.SkipWithError("the edit dialog did not end in the list");
      break;
    }
    editor.redrawList();
    screen.present();
    if (s.system.table.entry(131000) != (lit ? "1111" : "0000")) {
      state.SkipWithError("the edit did not reach the table read back");
      break;
    }
  }
}
BENCHMARK(BM_EditSaveReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace garland::bench
