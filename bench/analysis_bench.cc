// The analysis beside the design model's own pass: a sweep step that adds
// every curve of the analysis over 10..200 Hz (response, phase, group delay,
// impedance, both limits, SPL, excursion and vent speed at a power, the true
// cut-offs) should take no more than twice a step without them.
#include <benchmark/benchmark.h>

#include "model/analysis.h"
#include "model/plot_scan.h"
#include "model/simulation.h"
#include "testing/test_support.h"

namespace sono {
namespace {

AnalysisOptions EveryCurve(const DesignState& d) {
  AnalysisOptions o;
  o.input_power_w = 10;
  if (!IsClosedBox(d.SystemOrder)) o.vent_diameter_m = 0.075;
  o.le_mh = 1.2;
  return o;
}

// What a sweep step of sonosim does with the design: the checks with their
// trial run, the run, and the figures of the plots.
void SweepStep(DesignState& d) {
  Status status = CheckBoxValues(d);
  benchmark::DoNotOptimize(status.ok());
  Simulate(d);
  ScanPlotFigures(d);
  benchmark::DoNotOptimize(d.ThreeDbPoint);
}

void BM_SweepStep(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(static_cast<float>(state.range(0)) / 2);
  for (auto _ : state) SweepStep(d);
}
// Orders 2, 4 and 6.
BENCHMARK(BM_SweepStep)->Arg(4)->Arg(8)->Arg(12);

void BM_SweepStepWithEveryCurve(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(static_cast<float>(state.range(0)) / 2);
  const AnalysisOptions o = EveryCurve(d);
  Analysis a;
  for (auto _ : state) {
    SweepStep(d);
    Status status = AnalyzeDesign(d, o, &a);
    benchmark::DoNotOptimize(status.ok());
    benchmark::DoNotOptimize(a.f3_hz);
  }
}
BENCHMARK(BM_SweepStepWithEveryCurve)->Arg(4)->Arg(8)->Arg(12);

// The analysis alone, beside BM_Simulate of simulation_bench.
void BM_Analyze(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(static_cast<float>(state.range(0)) / 2);
  Simulate(d);
  const AnalysisOptions o = EveryCurve(d);
  Analysis a;
  for (auto _ : state) {
    Status status = AnalyzeDesign(d, o, &a);
    benchmark::DoNotOptimize(status.ok());
    benchmark::DoNotOptimize(a.response_db.data());
  }
}
BENCHMARK(BM_Analyze)->Arg(4)->Arg(8)->Arg(12);

}  // namespace
}  // namespace sono
