// The results table on the screen: all 191 frequencies from 10 to 200 Hz in
// steps of 1, twelve pages of 16 rows, each page laid out on the 25x80
// console and its pause answered.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/simulation.h"
#include "sonomain/outputs/printouts.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// A vented 4th order box for the worked driver, simulated once.
void SimulatedDesign(DesignState& d) {
  WorkedVentedDesign(d);
  Simulate(d);
}

void BM_ResultsTableScreen(benchmark::State& state) {
  std::vector<std::string> answers = {"10", "200", "1"};
  answers.resize(answers.size() + 12, "");  // 11 page pauses and the last one
  DesignState design;
  SimulatedDesign(design);
  for (auto _ : state) {
    // A fresh console each time: the scripted one keeps every prompt's screen.
    state.PauseTiming();
    TestSession t(answers);
    t.state = design;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ResultsTableScreen(t.session));
    benchmark::DoNotOptimize(t.console.remaining());
  }
}
BENCHMARK(BM_ResultsTableScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sono
