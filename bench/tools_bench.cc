// The command-line tools as a user runs them, each beside the plain tool
// that does the least the same job needs:
//   spkrtool find in 30,000 records, beside grep -ci on their CSV;
//   spkrtool import of a CSV of 30,000 rows into a database that takes 998
//     (refused at the first row too many), beside grep -c on the CSV;
//   dbmerge appending 10,000 new models to 20,000 on the plain stream,
//     beside cp of the 20,000;
//   sonosim with every curve on 100,000 grid points as JSON (32 MB of
//     output, written in pieces as it is made), beside cp of that output.
// Each run is the built program, its output to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/driver_record.h"
#include "testing/test_support.h"

extern char** environ;

namespace sono {
namespace {

// n records, makers MAKER0..MAKER96, models M1..Mn.
std::string Records(int n) {
  std::string out;
  out.reserve(static_cast<size_t>(n) * kRecordSize);
  for (int i = 1; i <= n; ++i) {
    DriverRecord r;
    r.SetText(TextField::kManufacturer, "MAKER" + std::to_string(i % 97));
    r.SetText(TextField::kModelNumber, "M" + std::to_string(i));
    r.SetText(TextField::kComment, "a driver of the benchmark");
    for (NumberField f : {NumberField::kFs, NumberField::kVasFt3, NumberField::kQes, NumberField::kQms,
                          NumberField::kQts, NumberField::kRe, NumberField::kXmaxIn, NumberField::kPistonDiameterIn,
                          NumberField::kPowerRating, NumberField::kVb, NumberField::kFb, NumberField::kSystemOrder,
                          NumberField::kEqFrequency, NumberField::kEqDamping}) {
      (void)r.SetNumber(f, 1 + static_cast<float>(i % 50) / 10);
    }
    out.append(reinterpret_cast<const char*>(r.bytes().data()), kRecordSize);
  }
  return out;
}

// n CSV rows in the columns import reads.
std::string CsvRows(int n) {
  std::string out = "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment\n";
  for (int i = 1; i <= n; ++i) {
    out += "MAKER" + std::to_string(i % 97) + ",M" + std::to_string(i) + ",30,40,0.5,2,0.4,6,5,200,50,a driver\n";
  }
  return out;
}

// Runs args in dir with stdin from `input` (a file) and stdout and stderr
// on /dev/null; its exit status, or -1 when it did not run.
int Run(const std::string& dir, std::vector<std::string> args, const std::string& input = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Program(const char* name) { return std::string(SONO_BIN_DIR) + "/" + name; }

// Times runs of args in dir; the first whose exit status is not `status`
// ends the benchmark with `failure`.
void RunEach(benchmark::State& state, const std::string& dir, const std::vector<std::string>& args, int status,
             const char* failure) {
  for (auto _ : state) {
    if (Run(dir, args) != status) {
      state.SkipWithError(failure);
      break;
    }
  }
}

void BM_SpkrtoolFind(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(30000));
  RunEach(state, dir.path(), {Program("spkrtool"), "find", "--database", "SPKRLIB", "maker5"}, 0,
          "spkrtool find found nothing");
}
BENCHMARK(BM_SpkrtoolFind)->Unit(benchmark::kMillisecond);

void BM_GrepCountOnTheCsv(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(30000));
  if (Run(dir.path(), {Program("spkrtool"), "export", "SPKRLIB", "drivers.csv"}) != 0) {
    state.SkipWithError("no CSV to grep");
    return;
  }
  RunEach(state, dir.path(), {"grep", "-ci", "maker5", "drivers.csv"}, 0, "grep found nothing");
}
BENCHMARK(BM_GrepCountOnTheCsv)->Unit(benchmark::kMillisecond);

void BM_SpkrtoolImportOfTooMany(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("drivers.csv"), CsvRows(30000));
  RunEach(state, dir.path(), {Program("spkrtool"), "import", "drivers.csv", "SPKRLIB"}, 1,
          "the import was not refused");
}
BENCHMARK(BM_SpkrtoolImportOfTooMany)->Unit(benchmark::kMillisecond);

void BM_GrepRowsOfTheCsv(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("drivers.csv"), CsvRows(30000));
  RunEach(state, dir.path(), {"grep", "-c", "MAKER", "drivers.csv"}, 0, "grep found nothing");
}
BENCHMARK(BM_GrepRowsOfTheCsv)->Unit(benchmark::kMillisecond);

void BM_DbmergeOnThePlainStream(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  const std::string database = Records(20000);
  std::string update = Records(10000);
  for (size_t r = 0; r < 10000; ++r) update[r * kRecordSize] = 'N';  // new models: N1.. in place of M1..
  WriteBytes(dir.File("DATAUP.DAT"), update);
  WriteBytes(dir.File("answers"), "\nY\n1\n");  // this folder, yes, append
  for (auto _ : state) {
    state.PauseTiming();
    WriteBytes(dir.File("SPKRLIB"), database);
    state.ResumeTiming();
    if (Run(dir.path(), {Program("dbmerge"), "--plain"}, dir.File("answers")) != 0) {
      state.SkipWithError("dbmerge stopped");
      break;
    }
  }
}
BENCHMARK(BM_DbmergeOnThePlainStream)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheDatabase(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  WriteBytes(dir.File("SPKRLIB"), Records(20000));
  RunEach(state, dir.path(), {"cp", "SPKRLIB", "COPY"}, 0, "cp failed");
}
BENCHMARK(BM_CopyOfTheDatabase)->Unit(benchmark::kMillisecond);

const std::vector<std::string> kSonosim100kPoints = {
    "--fs", "30", "--qes", "0.44", "--qms", "4.4", "--vas-ft3", "3", "--xmax-in", "0.2", "--vb", "3", "--fb", "30",
    "--curves", "--json", "--frequencies", "10:1009.99:0.01"};

void BM_Sonosim100kPoints(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  std::vector<std::string> args = {Program("sonosim")};
  args.insert(args.end(), kSonosim100kPoints.begin(), kSonosim100kPoints.end());
  RunEach(state, dir.path(), args, 0, "sonosim refused the grid");
}
BENCHMARK(BM_Sonosim100kPoints)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheSonosimOutput(benchmark::State& state) {
  TempDir dir{"sono-bench"};
  std::string command = "cd " + dir.path() + " && " + Program("sonosim");
  for (const std::string& a : kSonosim100kPoints) command += " " + a;
  if (std::system((command + " >out.json").c_str()) != 0) {
    state.SkipWithError("no output to copy");
    return;
  }
  RunEach(state, dir.path(), {"cp", "out.json", "copy.json"}, 0, "cp failed");
}
BENCHMARK(BM_CopyOfTheSonosimOutput)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
