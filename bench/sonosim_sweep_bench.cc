// sonosim's sweep as the program runs it, options to printed rows: ten steps
// of the design model alone, and the same ten with every curve of the
// analysis (which adds the true cut-offs and the largest excursion to each
// row). A step with every curve should take no more than twice a plain one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sonosim/sonosim.h"

namespace sono {
namespace {

const std::vector<std::string> kSweep = {"--fs", "30", "--qes", "0.44", "--qms", "4.4", "--vas-ft3", "3",
                                         "--xmax-in", "0.2", "--fb", "30", "--sweep-vb", "1:3.25:0.25"};

void RunSweep(benchmark::State& state, const std::vector<std::string>& args) {
  std::string out, err;
  for (auto _ : state) {
    const int status = RunSonosim(args, &out, &err);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 10);  // steps
}

void BM_SonosimSweep(benchmark::State& state) { RunSweep(state, kSweep); }
BENCHMARK(BM_SonosimSweep);

void BM_SonosimSweepWithEveryCurve(benchmark::State& state) {
  std::vector<std::string> args = kSweep;
  args.insert(args.end(), {"--curves", "--input-power", "10", "--vent-diameter-in", "3", "--le-mh", "1"});
  RunSweep(state, args);
}
BENCHMARK(BM_SonosimSweepWithEveryCurve);

}  // namespace
}  // namespace sono
