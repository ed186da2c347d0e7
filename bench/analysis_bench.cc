// The analysis beside the design model's own pass: a sweep step that adds
// every curve of the analysis over 10..200 Hz (response, phase, group delay,
// impedance, both limits, SPL, excursion and vent speed at a power, the true
// cut-offs) should take no more than twice a step without them; the same
// analysis of a passive-radiator or bandpass box no more than twice that of
// the vented box.
#include <benchmark/benchmark.h>

#include "model/analysis.h"
#include "model/enclosure.h"
#include "model/units.h"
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

// The vented box of BM_Analyze/8 with the voice coil's losses as the
// impedance fit gives them: L2 shunted by R2 (0), K (j w)^n (1). Neither
// should cost more than a fifth over the plain Le.
void BM_AnalyzeCoil(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(4);
  Simulate(d);
  AnalysisOptions o = EveryCurve(d);
  o.coil = state.range(0) == 0 ? CoilLosses{0.6, 8, 0, 0} : CoilLosses{0, 0, 0.031, 0.68};
  Analysis a;
  for (auto _ : state) {
    Status status = AnalyzeDesign(d, o, &a);
    benchmark::DoNotOptimize(status.ok());
    benchmark::DoNotOptimize(a.impedance_ohm.data());
  }
}
BENCHMARK(BM_AnalyzeCoil)->Arg(0)->Arg(1);

// The worked driver in the other enclosures, each with every curve: a box of
// 3 ft^3 with a radiator tuning it near 30 Hz, a 4th-order bandpass of 2 and
// 1 ft^3 tuned to 50 Hz, a 6th-order one with its vents at 35 and 70 Hz. A
// design of each should take no more than twice the vented box's
// BM_Analyze/8 above.
void BM_AnalyzeEnclosure(benchmark::State& state) {
  DesignState d = WorkedDesignOfOrder(4);
  Simulate(d);
  AnalysisInput in;
  Status made = AnalysisInputFromDesign(d, &in);
  benchmark::DoNotOptimize(made.ok());
  Enclosure e;
  e.kind = static_cast<EnclosureKind>(state.range(0));
  e.vb_m3 = 3 * kCubicMetresPerFt3;
  e.radiator = RadiatorFromDatasheet(20, 6, 0.06, 0.033, 0.012);
  e.radiator.added_mass_kg = 0.05;
  if (IsBandpass(e.kind)) {
    e.vb_m3 = 2 * kCubicMetresPerFt3;
    e.vf_m3 = 1 * kCubicMetresPerFt3;
    e.fb_hz = 50;
    e.fr_hz = 35;
    e.ff_hz = 70;
  }
  in.enclosure = e;
  AnalysisOptions o = EveryCurve(d);
  if (!HasVent(e.kind)) o.vent_diameter_m.reset();
  Analysis a;
  for (auto _ : state) {
    Status status = Analyze(in, o, &a);
    benchmark::DoNotOptimize(status.ok());
    benchmark::DoNotOptimize(a.response_db.data());
  }
}
BENCHMARK(BM_AnalyzeEnclosure)
    ->Arg(static_cast<int>(EnclosureKind::kPassiveRadiator))
    ->Arg(static_cast<int>(EnclosureKind::kBandpass4))
    ->Arg(static_cast<int>(EnclosureKind::kBandpass6));

}  // namespace
}  // namespace sono
