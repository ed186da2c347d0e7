// sonoweb's simulate round trip: a request over a kept-alive loopback
// connection to the server, answered with the whole design as JSON; beside it
// the route alone, without HTTP. The p50 and p99 counters are the latencies
// of the round trips of the run (the goal: 99 % within 5 ms).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sonoweb/api.h"
#include "sonoweb/server.h"

namespace sono {
namespace {

const char kBody[] =
    R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "qes": 0.44, "qms": 4.4, "xmax_in": 0.2},
        "design": {"order": 6, "vb_ft3": 3, "fb_hz": 25}, "analysis": {"input_power_w": 10}})";

void SimulateRoute(benchmark::State& state) {
  for (auto _ : state) {
    ApiResponse r = Simulate("SPKRLIB", kBody);
    if (r.status != 200) state.SkipWithError(r.body.c_str());
    benchmark::DoNotOptimize(r.body.data());
  }
}
BENCHMARK(SimulateRoute);

void SimulateRoundTrip(benchmark::State& state) {
  ServerOptions options;
  options.port = 0;
  WebServer server(options);
  if (!server.Bind().ok()) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::thread serving([&server] { (void)server.Run(); });
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(state.range(0) == 1);
  client.set_tcp_nodelay(true);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    httplib::Result r = client.Post("/api/simulate", kBody, "application/json");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!r || r->status != 200) {
      state.SkipWithError("the request failed");
      break;
    }
  }
  server.Stop();
  serving.join();
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}
// 1: one kept-alive connection; 0: a new connection for every request.
BENCHMARK(SimulateRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sono
