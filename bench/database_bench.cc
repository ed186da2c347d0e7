// The database tools on real files in a temporary folder, beside a plain copy
// of the same files: dborder sorting 30,000 records into SPKRLIB.SRT (against
// a copy of those 30,000), and dbmerge appending 10,000 new models to a
// database of 20,000 (against a copy of the 20,000).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

// dbmerge appending `update` records (new models) to a database of `database`
// records: every new model is looked for among the old ones first.
void BM_DbmergeAppend(benchmark::State& state) {
  const int old_count = static_cast<int>(state.range(0)), new_count = static_cast<int>(state.range(1));
  TempDir dir{"sono-bench"};
  const std::string database = Records(old_count, "OLD"), update = Records(new_count, "NEW");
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
  if (fs::file_size(path) != static_cast<uintmax_t>(old_count + new_count) * kRecordSize) {
    state.SkipWithError("the merge did not append every new model");
  }
  state.SetItemsProcessed(state.iterations() * new_count);
}
BENCHMARK(BM_DbmergeAppend)->Args({20000, 10000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

// The yardstick for both tools: a plain copy of a database of n records to
// another file, as cp makes it (the kernel's copy, no fsync).
void BM_PlainCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(n, "M"));
  for (auto _ : state) {
    fs::copy_file(dir.File("SPKRLIB"), dir.File("COPY"), fs::copy_options::overwrite_existing);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainCopy)->Arg(30000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same copy made durable, as a merge makes its result before the rename:
// the yardstick for what the disk itself costs.
void BM_PlainCopySynced(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(n, "M"));
  for (auto _ : state) {
    fs::copy_file(dir.File("SPKRLIB"), dir.File("COPY"), fs::copy_options::overwrite_existing);
    const int fd = ::open(dir.File("COPY").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      state.SkipWithError("cannot sync the copy");
      break;
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainCopySynced)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
