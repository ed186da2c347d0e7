// The impedance fit of a measured driver: one free-air curve (and a free-air
// curve with its added-mass curve, as spkrtool fit and the web page's upload
// fit them) of 200, 1000 and 2000 points, with a lossy inductance, with a
// semi-inductive coil and with a coil neither model follows. It should
// answer while the user waits for the page: well under 100 ms for a curve of
// 1000 points.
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

void FitFreeAir(benchmark::State& state, const Coil& coil) {
  const Curve c = Resampled(Sweep(Mechanical{}, coil, 0.01), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ImpedanceFit fit;
    benchmark::DoNotOptimize(FitImpedance(c, 0, &fit).ok());
  }
  state.counters["points"] = static_cast<double>(c.points.size());
}

void BM_FitFreeAir(benchmark::State& state) { FitFreeAir(state, PlainLe(0.5e-3)); }
BENCHMARK(BM_FitFreeAir)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// A coil of 3 ohm at 1 kHz rising as f^0.7.
void BM_FitFreeAirSemiInductive(benchmark::State& state) {
  FitFreeAir(state, SemiInductance(3 / std::pow(2 * kSweepPi * 1000, 0.7), 0.7));
}
BENCHMARK(BM_FitFreeAirSemiInductive)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// A coil neither model follows (1 + 4j ohm at 1 kHz, its resistance rising
// as f^0.9 and its reactance as f^0.7): the resonance fitted again from its
// band, then the coil.
void BM_FitFreeAirUnmodelledCoil(benchmark::State& state) {
  FitFreeAir(state, [](std::complex<double> s) {
    const double f = s.imag() / (2 * kSweepPi * 1000);
    return std::complex<double>(std::pow(f, 0.9), 4 * std::pow(f, 0.7));
  });
}
BENCHMARK(BM_FitFreeAirUnmodelledCoil)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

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
