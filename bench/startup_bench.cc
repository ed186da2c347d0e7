// Start-up of the programs, as a scripted session feels it: sonomain from
// exec to its first prompt (the title, whose answer is the end of input, so
// the run ends there), beside `sonosim --help`, which loads no console.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace sono {
namespace {

// Runs the program with stdin and stdout on /dev/null; false when it could
// not be started.
bool RunOnce(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid;
}

void BM_Startup(benchmark::State& state, std::vector<std::string> args) {
  args[0] = std::string(SONO_BIN_DIR) + "/" + args[0];
  for (auto _ : state) {
    if (!RunOnce(args)) {
      state.SkipWithError(("cannot start " + args[0]).c_str());
      break;
    }
  }
}
BENCHMARK_CAPTURE(BM_Startup, SonomainToFirstPrompt, std::vector<std::string>{"sonomain", "--plain"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Startup, SonosimHelp, std::vector<std::string>{"sonosim", "--help"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sono
