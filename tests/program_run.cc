#include "tests/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "records/driver_record.h"

namespace sono {

namespace {

// A file that lives only in memory, for the child's stdin, stdout, stderr.
int MemoryFile(const char* name) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}

std::string ReadAll(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<size_t>(n);
  }
}

// In the child: the folder, the descriptors and the environment, then the
// program. Its own process group, so that the kill also ends whatever it
// started.
[[noreturn]] void Exec(const std::string& dir, const std::vector<std::string>& args, int in, int out, int err,
                       long file_size_limit = 0, const Account* account = nullptr) {
  setpgid(0, 0);
  if (account && !BecomeAccount(*account)) _exit(125);
  if (file_size_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (chdir(dir.c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  setenv("SHELL", "/bin/true", 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits for the child to end, calling `meanwhile` between looks (to drain
// its output), and kills its whole group after `timeout`: the result's
// time, exit code or signal, or timed_out.
void WaitForExit(pid_t pid, std::chrono::steady_clock::time_point start, std::chrono::milliseconds timeout,
                 const std::function<void()>& meanwhile, RunResult* result) {
  int status = 0;
  for (;;) {
    meanwhile();
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() - start > timeout) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result->timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!result->timed_out) {
    if (WIFEXITED(status)) result->exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result->signal = WTERMSIG(status);
  }
}

}  // namespace

std::string ReadFileBytes(const std::string& path, bool* exists) {
  std::ifstream f(path, std::ios::binary);
  if (exists) *exists = f.is_open();
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string ProgramPath(const std::string& name) { return std::string(SONO_BIN_DIR) + "/" + name; }

std::string RunResult::Describe() const {
  if (timed_out) return "timed out";
  if (signal != 0) return "signal " + std::to_string(signal);
  return "exit " + std::to_string(exit_code);
}

RunResult RunProgram(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                     std::chrono::milliseconds timeout, long file_size_limit, const Account* account) {
  const int in = MemoryFile("stdin"), out = MemoryFile("stdout"), err = MemoryFile("stderr");
  WriteAll(in, input);
  lseek(in, 0, SEEK_SET);
  // Under a file-size limit the output goes through a pipe, which the limit
  // does not count, and is kept in the memory files here.
  int pipe_fds[2] = {-1, -1};
  if (file_size_limit > 0 && pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (file_size_limit > 0) Exec(dir, args, in, pipe_fds[1], pipe_fds[1], file_size_limit, account);
    Exec(dir, args, in, out, err, 0, account);
  }
  if (file_size_limit > 0) {
    close(pipe_fds[1]);
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  }
  auto drain = [&] {
    if (pipe_fds[0] < 0) return;
    char buffer[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
      WriteAll(out, std::string(buffer, static_cast<size_t>(n)));
    }
  };

  RunResult result;
  WaitForExit(pid, start, timeout, drain, &result);
  drain();
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  close(in);
  close(out);
  close(err);
  return result;
}

RunResult RunProgramWithOutputTo(const std::string& dir, const std::vector<std::string>& args,
                                 const std::string& input, std::chrono::milliseconds timeout,
                                 const std::string& out_path, long file_size_limit) {
  const int in = MemoryFile("stdin"), err = MemoryFile("stderr");
  WriteAll(in, input);
  lseek(in, 0, SEEK_SET);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw std::runtime_error("cannot open " + out_path);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) Exec(dir, args, in, out, err, file_size_limit);
  RunResult result;
  WaitForExit(pid, start, timeout, [] {}, &result);
  result.err = ReadAll(err);
  close(in);
  close(out);
  close(err);
  return result;
}

PipedProgram::PipedProgram(const std::string& dir, const std::vector<std::string>& args, const Account* account) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = fork();
  if (pid_ == 0) Exec(dir, args, pipe_fds[0], null_fd, null_fd, 0, account);
  close(pipe_fds[0]);
  close(null_fd);
  in_fd_ = pipe_fds[1];
}

PipedProgram::~PipedProgram() {
  if (in_fd_ >= 0) close(in_fd_);
  if (pid_ > 0 && !reaped_) Kill();
}

bool PipedProgram::Write(const std::string& text) {
  // A program that has gone must not end this process by SIGPIPE.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = write(in_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  sigaction(SIGPIPE, &saved, nullptr);
  return ok;
}

int PipedProgram::Finish(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || reaped_) return -1;
  close(in_fd_);
  in_fd_ = -1;
  RunResult result;
  WaitForExit(pid_, std::chrono::steady_clock::now(), timeout, [] {}, &result);
  reaped_ = true;
  return result.timed_out ? -1 : result.exit_code;
}

bool PipedProgram::Kill() {
  if (pid_ <= 0 || reaped_) return false;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    records.push_back(bytes.substr(at, kRecordSize));
  }
  return records;
}

}  // namespace sono
