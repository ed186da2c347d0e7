#include "printing/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sono {

namespace {

// The interrupt and quit keys belong to the shell while it runs: they must
// not end the program waiting for it.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~IgnoreTerminalSignals() { Restore(); }
  // Also called in the child, so that the shell starts with the usual keys.
  void Restore() const {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

std::string ShellPath() {
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

// The child process: never returns. A failed exec sends its errno through
// the pipe, which a successful exec closes unwritten.
[[noreturn]] void StartShell(const std::string& path, const IgnoreTerminalSignals& signals, int report_fd) {
  signals.Restore();
  execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
  const int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

Status RunShell(const std::string& path) {
  const std::string failure = "could not start the shell " + path;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Status::Error(failure + ": " + std::strerror(errno));

  std::fflush(nullptr);  // the child must not repeat our buffered output
  IgnoreTerminalSignals signals;
  const pid_t pid = fork();
  if (pid == 0) StartShell(path, signals, report[1]);
  const int fork_error = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return Status::Error(failure + ": " + std::strerror(fork_error));
  }

  int exec_error = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);

  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return Status::Error("lost the shell " + path + ": " + std::strerror(errno));
  }
  if (n == static_cast<ssize_t>(sizeof exec_error)) return Status::Error(failure + ": " + std::strerror(exec_error));
  // How the user left the shell (the status of the last command) is theirs.
  return Status::Ok();
}

}  // namespace

Status UserShell::Run(Console& console) {
  console.Suspend();
  Status status = RunShell(ShellPath());
  console.Resume();
  return status;
}

}  // namespace sono
