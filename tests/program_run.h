// Running the built programs from a test: in a scratch folder, with their
// standard input from a string (or a pipe kept open for the kill loop), under
// a timeout, and reading back the files they leave.
#ifndef TESTS_PROGRAM_RUN_H_
#define TESTS_PROGRAM_RUN_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/accounts.h"
#include "testing/test_support.h"

namespace sono {

// A fresh folder, removed with everything in it at the end.
using ScratchDir = TempDir;

// The whole file, or "" when it cannot be read; `exists` tells which.
std::string ReadFileBytes(const std::string& path, bool* exists = nullptr);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A built program by name: SONO_BIN_DIR/<name>.
std::string ProgramPath(const std::string& name);

struct RunResult {
  bool timed_out = false;  // killed after the timeout
  int exit_code = -1;      // when it exited
  int signal = 0;          // when a signal ended it
  std::string out, err;
  double seconds = 0;

  // "exit 1", "signal 11", "timed out": for failure messages.
  std::string Describe() const;
};

// Runs `args` (args[0] is the program's path) in `dir` with `input` as its
// whole standard input. The child gets SHELL=/bin/true, so that a shell the
// program starts returns at once instead of reading the remaining answers as
// commands. Killed (and reported as timed out) after `timeout`. A
// file_size_limit above 0 is set as the child's RLIMIT_FSIZE (its output is
// then read through a pipe, stderr and stdout together in `out`). With an
// account the program runs as that account (testing/accounts.h).
RunResult RunProgram(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                     std::chrono::milliseconds timeout, long file_size_limit = 0, const Account* account = nullptr);

// The same with standard output going to the file `out_path` (a file of the
// test's, or a device such as /dev/full), under a file-size limit when
// file_size_limit is above 0; `out` stays empty.
RunResult RunProgramWithOutputTo(const std::string& dir, const std::vector<std::string>& args,
                                 const std::string& input, std::chrono::milliseconds timeout,
                                 const std::string& out_path, long file_size_limit = 0);

// A program started with its standard input on a pipe that stays open, and
// its output thrown away: it works through what is written and then waits,
// until it is killed.
class PipedProgram {
 public:
  PipedProgram(const std::string& dir, const std::vector<std::string>& args, const Account* account = nullptr);
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Everything is written (the answers fit the pipe's buffer or the program
  // reads them); false when the program is gone.
  bool Write(const std::string& text);
  // Closes its input and waits for it to end: its exit status, or -1 when
  // a signal ended it or it was killed after the timeout.
  int Finish(std::chrono::milliseconds timeout);
  // SIGKILL, then waits for it. True when the kill ended it; false when it
  // had already exited by itself.
  bool Kill();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  bool reaped_ = false;
};

// The file's bytes cut into 193-byte records; a partial last one is left out.
std::vector<std::string> Records(const std::string& bytes);

}  // namespace sono

#endif  // TESTS_PROGRAM_RUN_H_
