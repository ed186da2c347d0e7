// A whole design session in process, title to quit, on a scripted console:
// a hand-typed driver with one refused value, a vented box, a change of
// order with the equalizer, the change menu and vent lengths, the database
// location screen and quit. Every screen is laid out on the 25x80 console,
// and the scripted console keeps a copy of it at each prompt.
#include <benchmark/benchmark.h>

#include "sonomain/session/screen.h"
#include "sonomain/session/test_session.h"
#include "testing/test_support.h"

namespace sono {
namespace {

void BM_DesignSession(benchmark::State& state) {
  size_t prompts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestSession t(WorkedSessionAnswers());
    state.ResumeTiming();
    Run(t.session);
    prompts = t.console.prompts().size();
    benchmark::DoNotOptimize(t.state.MaxSplDb.data());
    if (t.console.remaining() != 0) {
      state.SkipWithError("the session did not use every answer");
      break;
    }
  }
  state.counters["prompts"] = static_cast<double>(prompts);
}
BENCHMARK(BM_DesignSession)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sono
