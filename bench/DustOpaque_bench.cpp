// The near-opaque speck finder over a 4000 × 2667 negative, the largest plane the model pass
// shows it: a grainy picture with a few specks; /1 takes faint specks too, as if the print were
// white all over (the most work). Run under `taskset -c 0,1` for 2 cores.
#include <benchmark/benchmark.h>

#include "Dust/DustOpaque.h"
#include "TestSupport/DustyScan.h"

namespace {

void BM_OpaqueSpecks(benchmark::State& state) {
  static const LinearImage scan = [] {
    DustyScan::Options options;
    options.width = 4000;
    options.height = 2667;
    return DustyScan::make(options, {{1000, 900, 2, 2.5f}, {2500, 1800, 3, 2.5f}, {3100, 400, 5, 0.6f}},
                           {{1500, 500, 1700, 600, 2, 0.4f}});
  }();
  const DustOpaque::AcceptTest white = [](double, double) { return true; };
  const DustOpaque::AcceptTest hides = state.range(0) ? white : DustOpaque::AcceptTest{};
  for (auto _ : state) benchmark::DoNotOptimize(DustOpaque::find(scan, {}, hides));
}
BENCHMARK(BM_OpaqueSpecks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
