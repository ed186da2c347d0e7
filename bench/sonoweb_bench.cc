// sonoweb's simulate round trip: a request over a kept-alive loopback
// connection to the server, answered with the whole design as JSON; beside it
// the route alone, without HTTP, and the same request as a browser sends it
// (asking for Brotli and gzip). The p50 and p99 counters are the latencies of
// the round trips of the run (the goal: 99 % within 5 ms). Then the driver
// search over a database of 30,000 records, and the server's resident memory
// after large answers against its idle size.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <unistd.h>

#include "records/driver_record.h"
#include "sonoweb/test_server.h"
#include "testing/test_support.h"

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
  // As a browser asks: for Brotli or gzip.
  httplib::Headers headers;
  if (state.range(1) == 1) headers.emplace("Accept-Encoding", "gzip, deflate, br");
  client.set_tcp_nodelay(true);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    httplib::Result r = client.Post("/api/simulate", headers, kBody, "application/json");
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
// First 1: one kept-alive connection, 0: a new connection for every request;
// second 1: as a browser asks.
BENCHMARK(SimulateRoundTrip)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// n records, makers MAKER0..MAKER96, models M1..Mn.
std::string Records(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    DriverRecord r;
    r.SetText(TextField::kManufacturer, "MAKER" + std::to_string(i % 97));
    r.SetText(TextField::kModelNumber, "M" + std::to_string(i));
    (void)r.SetNumber(NumberField::kFs, 20 + static_cast<float>(i % 50));
    out.append(reinterpret_cast<const char*>(r.bytes().data()), kRecordSize);
  }
  return out;
}

// A search of 30,000 records: words that match a few (Arg 0) or every record
// (Arg 1, an empty query: the first page of 50 and the count).
void DriverSearch(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  const std::string database = dir.File("SPKRLIB");
  std::ofstream(database, std::ios::binary) << Records(30000);
  // The file is older than the clock tick the index distrusts.
  sleep(2);
  const std::string query = state.range(0) == 0 ? "maker7 m12" : "";
  for (auto _ : state) {
    ApiResponse r = ListDrivers(database, query);
    if (r.status != 200) state.SkipWithError(r.body.c_str());
    benchmark::DoNotOptimize(r.body.data());
  }
}
BENCHMARK(DriverSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The resident size of a process, from /proc.
double ResidentMb(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The built sonoweb on a database of 30,000 records. Eight clients at once,
// each asking for a batch of 64 designs with every curve (about 4 MB of JSON
// each) and for the driver list with no words; the counters: the server's
// resident size at start (started_mb), idle once it has answered each of
// those requests small (idle_mb: it keeps the search's index of the file
// until the file changes), at its largest after a round, and a moment after the last
// answers went out (after_mb).
void MemoryAfterLargeAnswers(benchmark::State& state) {
  TestServer server(Records(30000));
  if (server.port() == 0) {
    state.SkipWithError("sonoweb did not start");
    return;
  }
  sleep(2);  // the file is older than the clock tick the index distrusts
  std::string batch = R"({"requests": [)";
  for (int i = 0; i < 64; ++i) batch += (i ? "," : "") + std::string(R"({"route": "simulate", "body": )") + kBody + "}";
  batch += "]}";
  const double started = ResidentMb(server.pid());
  {
    std::unique_ptr<httplib::Client> client = server.Client();
    httplib::Result search = client->Get("/api/drivers?q=maker7");
    httplib::Result list = client->Get("/api/drivers?q=");
    httplib::Result design = client->Post(
        "/api/batch", std::string(R"({"requests": [{"route": "simulate", "body": )") + kBody + "}]}",
        "application/json");
    if (!search || search->status != 200 || !list || list->status != 200 || !design || design->status != 200) {
      state.SkipWithError("a request failed");
      return;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double idle = ResidentMb(server.pid());
  double peak = idle;
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&] {
        std::unique_ptr<httplib::Client> client = server.Client();
        httplib::Result r = client->Post("/api/batch", batch, "application/json");
        httplib::Result list = client->Get("/api/drivers?q=");
        if (!r || r->status != 200 || !list || list->status != 200) state.SkipWithError("a request failed");
      });
    }
    for (std::thread& t : clients) t.join();
    peak = std::max(peak, ResidentMb(server.pid()));
  }
  // The last answers' memory is given back once the server has sent them.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  state.counters["started_mb"] = started;
  state.counters["idle_mb"] = idle;
  state.counters["peak_mb"] = peak;
  state.counters["after_mb"] = ResidentMb(server.pid());
}
BENCHMARK(MemoryAfterLargeAnswers)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
