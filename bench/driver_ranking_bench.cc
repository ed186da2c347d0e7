// Which driver for this box: every driver of the starter database (739) in
// its best closed and vented box should take at most 50 ms on this machine's
// cores, 30,000 drivers at most 1 s, and the time grow linearly with their
// number. Beside them, one design of one box through the analysis, and the
// search for one driver's best boxes on one core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "model/driver_ranking.h"
#include "model/units.h"

namespace sono {
namespace {

const std::vector<DriverRecord>& StarterDrivers() {
  static const std::vector<DriverRecord> records = [] {
    std::ifstream in(SONO_BIN_DIR "/../SPKRLIB", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<DriverRecord> out;
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      std::array<uint8_t, kRecordSize> r;
      std::copy_n(bytes.data() + at, kRecordSize, r.begin());
      out.emplace_back(r);
    }
    return out;
  }();
  return records;
}

// n drivers: the starter ones over and over, each copy's Fs and Vas a little
// apart, so that no two are the same design.
std::vector<DriverRecord> Drivers(size_t n) {
  const std::vector<DriverRecord>& starter = StarterDrivers();
  std::vector<DriverRecord> out;
  for (size_t i = 0; out.size() < n; ++i) {
    DriverRecord r = starter[i % starter.size()];
    const float shift = 1 + 0.001f * static_cast<float>(i / starter.size());
    (void)r.SetNumber(NumberField::kFs, r.Number(NumberField::kFs) * shift);
    (void)r.SetNumber(NumberField::kVasFt3, r.Number(NumberField::kVasFt3) / shift);
    out.push_back(r);
  }
  return out;
}

// 40 litres at most, closed or vented, 100 dB wanted at 40 Hz.
RankRequest Request() {
  RankRequest q;
  q.goal.vb_ft3 = 40 * kLitresToFt3;
  q.goal.litres = true;
  q.goal.spl_db = 100;
  q.goal.at_hz = 40;
  return q;
}

void BM_RankDrivers(benchmark::State& state) {
  const std::vector<DriverRecord> records = state.range(0) == 739 ? StarterDrivers() : Drivers(state.range(0));
  const RankRequest q = Request();
  for (auto _ : state) {
    std::vector<RankedDriver> ranked = RankDrivers(records, q);
    benchmark::DoNotOptimize(ranked.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RankDrivers)->Arg(739)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One driver's best closed and vented box on one core.
void BM_BestBoxesOfOneDriver(benchmark::State& state) {
  const RankRequest q = Request();
  DesignState d;
  if (!PrepareRankedDriver(1, StarterDrivers()[0], q, &d).ok()) state.SkipWithError("record 1 cannot be designed");
  for (auto _ : state) {
    for (EnclosureKind kind : {EnclosureKind::kClosed, EnclosureKind::kVented}) {
      DesignedBox box = DesignBestBox(d, kind, q.goal);
      benchmark::DoNotOptimize(box.meets);
    }
  }
}
BENCHMARK(BM_BestBoxesOfOneDriver)->Unit(benchmark::kMicrosecond);

// One driver's best 4th-order (0) or 6th-order (1) bandpass box on one core:
// the 6th-order one tries six rear tunings on each of the three 4th-order
// boxes.
void BM_BestBandpassBoxOfOneDriver(benchmark::State& state) {
  const RankRequest q = Request();
  DesignState d;
  if (!PrepareRankedDriver(1, StarterDrivers()[0], q, &d).ok()) state.SkipWithError("record 1 cannot be designed");
  const EnclosureKind kind = state.range(0) ? EnclosureKind::kBandpass6 : EnclosureKind::kBandpass4;
  for (auto _ : state) {
    DesignedBox box = DesignBestBox(d, kind, q.goal);
    benchmark::DoNotOptimize(box.meets);
  }
}
BENCHMARK(BM_BestBandpassBoxOfOneDriver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One design of one vented box through the analysis.
void BM_OneDesign(benchmark::State& state) {
  const RankRequest q = Request();
  DesignState d;
  if (!PrepareRankedDriver(1, StarterDrivers()[0], q, &d).ok()) state.SkipWithError("record 1 cannot be designed");
  for (auto _ : state) {
    BoxFigures f;
    Status s = EvaluateBox(d, EnclosureKind::kVented, d.DefaultVb, d.DefaultFb, q.goal, &f);
    benchmark::DoNotOptimize(s.ok());
  }
}
BENCHMARK(BM_OneDesign)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sono
