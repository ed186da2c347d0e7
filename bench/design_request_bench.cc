// A design through the design request against the same steps called one by
// one, as sonosim and sonoweb assembled a design before the request: the
// request must cost nothing a face did not pay already. With the analysis
// too, and with the drive and losses that take the lossy circuit.
#include <benchmark/benchmark.h>

#include "model/analysis.h"
#include "model/design_request.h"
#include "model/driver_values.h"
#include "model/plot_scan.h"
#include "model/simulation.h"
#include "testing/test_support.h"

namespace sono {
namespace {

// Every benchmark's design: the worked driver in a vented box of 2 ft^3
// tuned to 35 Hz, with the analysis at 5 W when `analysed`.
constexpr float kVbFt3 = 2, kFbHz = 35;
constexpr double kInputPowerW = 5;

DesignRequest Request(bool analysed) {
  DesignState worked;
  WorkedDriver(worked);
  DesignRequest r;
  r.driver.fs_hz = worked.Fs;
  r.driver.qes = worked.Qes;
  r.driver.qms = worked.Qms;
  r.driver.vas_ft3 = worked.VasFt3;
  r.driver.xmax_in = worked.XmaxIn;
  r.enclosure.vb_ft3 = kVbFt3;
  r.enclosure.fb_hz = kFbHz;
  r.analysis.wanted = analysed;
  r.analysis.input_power_w = kInputPowerW;
  return r;
}

void BM_DesignThroughTheRequest(benchmark::State& state) {
  const DesignRequest r = Request(state.range(0) != 0);
  Design design;
  for (auto _ : state) {
    std::optional<Refusal> refusal = MakeDesign(r, &design);
    benchmark::DoNotOptimize(refusal.has_value());
    benchmark::DoNotOptimize(design.d.MaxSplDb.data());
  }
}
BENCHMARK(BM_DesignThroughTheRequest)->Arg(0)->Arg(1);

// The steps as the faces ran them before the request.
void BM_DesignStepByStep(benchmark::State& state) {
  const bool analysed = state.range(0) != 0;
  Analysis analysis;
  for (auto _ : state) {
    DesignState d;
    WorkedDriver(d);
    d.DriverCount = 1;
    d.DualWiring = kWiringParallel;
    Status s = CheckIdealAlignment(d);
    ApplyIdealAlignment(d, ComputeIdealAlignment(d.Fs, d.Qts, d.VasFt3));
    s = CompleteQValuesForDesign(d, false);
    ComputeDerivedDriver(d);
    s = CheckDriverValues(d);
    d.SystemOrder = d.DefaultOrder;
    d.Vb = kVbFt3;
    d.Fb = kFbHz;
    s = CheckBoxValues(d);
    Simulate(d);
    ScanPlotFigures(d);
    if (analysed) {
      AnalysisOptions o;
      o.input_power_w = kInputPowerW;
      s = AnalyzeDesign(d, o, &analysis);
    }
    benchmark::DoNotOptimize(s.ok());
    benchmark::DoNotOptimize(d.MaxSplDb.data());
  }
}
BENCHMARK(BM_DesignStepByStep)->Arg(0)->Arg(1);

// The lossy circuit with a source resistance and both filters.
void BM_DesignWithDriveAndLosses(benchmark::State& state) {
  DesignRequest r = Request(true);
  r.analysis.absorption_q = 8;
  r.analysis.vent_loss_q = 25;
  r.drive.rg_ohm = 0.5;
  r.drive.highpass_hz = 18;
  r.drive.linkwitz_f0_hz = 40;
  r.drive.linkwitz_q0 = 0.8;
  r.drive.linkwitz_fp_hz = 25;
  r.drive.linkwitz_qp = 0.6;
  Design design;
  for (auto _ : state) {
    std::optional<Refusal> refusal = MakeDesign(r, &design);
    benchmark::DoNotOptimize(refusal.has_value());
    benchmark::DoNotOptimize(design.analysis.spl_db.data());
  }
}
BENCHMARK(BM_DesignWithDriveAndLosses);

// A passive-radiator box and the two bandpass boxes through the request,
// with the analysis at a power: each within twice the vented design of
// BM_DesignThroughTheRequest/1.
void BM_DesignOfAnotherEnclosure(benchmark::State& state) {
  DesignRequest r = Request(true);
  EnclosureRequest& e = r.enclosure;
  e.kind = static_cast<EnclosureKind>(state.range(0));
  e.fb_hz.reset();
  if (e.kind == EnclosureKind::kPassiveRadiator) {
    e.pr_fs_hz = 25;
    e.pr_qms = 6;
    e.pr_vas_l = 30;
    e.pr_sd_cm2 = 200;
    e.pr_xmax_mm = 10;
    e.pr_fb_hz = 28;
  } else {
    e.vb_ft3.reset();
    if (e.kind == EnclosureKind::kBandpass6) {
      e.vr_ft3 = 2;
      e.vf_ft3 = 1;
      e.fr_hz = 30;
      e.ff_hz = 60;
    }
  }
  Design design;
  if (MakeDesign(r, &design)) state.SkipWithError("the design is refused");
  for (auto _ : state) {
    std::optional<Refusal> refusal = MakeDesign(r, &design);
    benchmark::DoNotOptimize(refusal.has_value());
    benchmark::DoNotOptimize(design.analysis.spl_db.data());
  }
}
BENCHMARK(BM_DesignOfAnotherEnclosure)
    ->Arg(static_cast<int>(EnclosureKind::kPassiveRadiator))
    ->Arg(static_cast<int>(EnclosureKind::kBandpass4))
    ->Arg(static_cast<int>(EnclosureKind::kBandpass6));

}  // namespace
}  // namespace sono
