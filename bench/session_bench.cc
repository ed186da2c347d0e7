// A whole design session in process, title to quit, on a scripted console:
// a hand-typed driver with one refused value, a vented box, a change of
// order with the equalizer, the change menu and vent lengths, the database
// location screen and quit. Every screen is laid out on the 25x80 console,
// and the scripted console keeps a copy of it at each prompt.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sonomain/session/screen.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

const std::vector<std::string>& Answers() {
  static const std::vector<std::string> answers = {
      "",                                                  // title
      "2",                                                 // typed driver
      "30", "-0.4", "3", "",                               // refused, RETURN
      "30", "0.4", "3", "0.44", "4.4", "", "0.2", "", "",  // the driver
      "4", "3", "30",                                      // vented box
      "8", "",                                             // redraw, change menu
      "1", "3", "5", "", "", "25",                         // 1 refused; all: order 5
      "7.4", "5", "3",                                     // choices, new driver? output
      "", "5", "",                                         // change menu, no new driver
      "",                                                  // vent lengths
      "3", "",                                             // database location
      "4.6",                                               // quit
  };
  return answers;
}

void BM_DesignSession(benchmark::State& state) {
  size_t prompts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestSession t(Answers());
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
