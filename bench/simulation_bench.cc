// A design pass must take well under a millisecond apart from the screen:
// the 191-point sweep, and the checks with their trial run.
#include <benchmark/benchmark.h>

#include "model/simulation.h"
#include "testing/test_support.h"

namespace sono {
namespace {

void BM_Simulate(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(static_cast<float>(state.range(0)) / 2);
  for (auto _ : state) {
    Simulate(d);
    benchmark::DoNotOptimize(d.MaxSplDb.data());
  }
}
// Orders 2, 3.5, 4 and 6.
BENCHMARK(BM_Simulate)->Arg(4)->Arg(7)->Arg(8)->Arg(12);

// What SimulationScreen does besides the screen: the checks and the run.
void BM_DesignPass(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(6);
  for (auto _ : state) {
    Status status = CheckDesign(d);
    benchmark::DoNotOptimize(status.ok());
    Simulate(d);
    benchmark::DoNotOptimize(d.MaxSplDb.data());
  }
}
BENCHMARK(BM_DesignPass);

}  // namespace
}  // namespace sono
