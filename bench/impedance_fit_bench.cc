// The impedance fit of a measured driver: one free-air curve (and a free-air
// curve with its added-mass curve, as spkrtool fit and the web page's upload
// fit them) of 200 and of 2000 points. It should answer while the user
// waits for the page, well under a second.
#include <benchmark/benchmark.h>

#include "model/impedance_fit.h"
#include "testing/impedance_sweep.h"

namespace sono {
namespace {

Curve Resampled(const Curve& c, int factor) {
  // More points between the same frequencies, for a dense sweep.
  Curve out;
  for (size_t i = 0; i + 1 < c.points.size(); ++i) {
    for (int k = 0; k < factor; ++k) {
      const double t = static_cast<double>(k) / factor;
      const CurvePoint& a = c.points[i];
      const CurvePoint& b = c.points[i + 1];
      out.points.push_back({a.hz + t * (b.hz - a.hz), a.magnitude + t * (b.magnitude - a.magnitude),
                            a.third + t * (b.third - a.third)});
    }
  }
  return out;
}

void BM_FitFreeAir(benchmark::State& state) {
  const Curve c = Resampled(Sweep(Mechanical{}, PlainLe(0.5e-3), 0.01), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImpedanceFit fit;
    benchmark::DoNotOptimize(FitImpedance(c, 0, &fit).ok());
  }
  state.counters["points"] = static_cast<double>(c.points.size());
}
BENCHMARK(BM_FitFreeAir)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_FitWithAddedMass(benchmark::State& state) {
  const Mechanical d;
  const NamedCurve free_air{"free", Sweep(d, PlainLe(0.5e-3), 0.01)};
  const NamedCurve loaded{"loaded", Sweep(d, PlainLe(0.5e-3), 0.01, 0.01)};
  for (auto _ : state) {
    DriverFit fit;
    benchmark::DoNotOptimize(FitDriver(free_air, 0, SecondMeasurement::kAddedMass, 0.01, loaded, d.sd, &fit).ok());
  }
}
BENCHMARK(BM_FitWithAddedMass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
