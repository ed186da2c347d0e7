// The database tools on real files in a temporary folder: dborder sorting
// 30,000 records into SPKRLIB.SRT, and dbmerge appending an update file of
// 1,000 new models to a database of 1,000 (each new model is looked for among
// all the old ones first).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/scripted_console.h"
#include "dbmerge/dbmerge.h"
#include "dborder/dborder.h"
#include "records/driver_record.h"
#include "testing/test_support.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// n records with model numbers prefix1..prefixN; makers and models scattered
// so the sort has work to do.
std::string Records(int n, const std::string& prefix) {
  std::string out;
  out.reserve(static_cast<size_t>(n) * kRecordSize);
  for (int i = 1; i <= n; ++i) {
    DriverRecord r;
    const int scattered = static_cast<int>((static_cast<long>(i) * 7919) % n);
    r.SetText(TextField::kManufacturer, "MAKER" + std::to_string(scattered % 97));
    r.SetText(TextField::kModelNumber, prefix + std::to_string(scattered));
    (void)r.SetNumber(NumberField::kFs, 20 + static_cast<float>(i % 50));
    (void)r.SetNumber(NumberField::kQts, 0.3f + static_cast<float>(i % 7) / 20);
    out.append(reinterpret_cast<const char*>(r.bytes().data()), kRecordSize);
  }
  return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_DborderSort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(n, "M"));
  const SortFiles files{dir.File("SPKRLIB"), dir.File("SPKRLIB.SRT")};
  for (auto _ : state) {
    ScriptedConsole console;
    if (RunDborder(console, files) != 0) {
      state.SkipWithError("dborder wrote no copy");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DborderSort)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_DbmergeAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir{"sono-bench"};
  const std::string database = Records(n, "OLD"), update = Records(n, "NEW");
  WriteBytes(dir.File("DATAUP.DAT"), update);
  const std::string path = dir.File("SPKRLIB");
  for (auto _ : state) {
    state.PauseTiming();
    WriteBytes(path, database);
    ScriptedConsole console({dir.path() + "/", "Y", "1"});  // the folder, yes, append
    state.ResumeTiming();
    if (RunDbmerge(console, MergeFiles{path, dir.path()}) != 0) {
      state.SkipWithError("dbmerge stopped");
      break;
    }
  }
  if (fs::file_size(path) != 2 * static_cast<uintmax_t>(n) * kRecordSize) {
    state.SkipWithError("the merge did not append every new model");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DbmergeAppend)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
