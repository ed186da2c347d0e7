// For tests: the built sonoweb as a process in a scratch folder, on a free
// port, with a client for it; and the built programs run to their end.
#ifndef SONOWEB_TEST_SERVER_H_
#define SONOWEB_TEST_SERVER_H_

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"

extern char** environ;

namespace sono {

// argv[0] is the program's path; standard output is returned, stderr left.
inline std::string RunToEnd(const std::vector<std::string>& args, int* status) {
  int out[2];
  if (pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return text;
}

// sonoweb --port 0 --database DIR/SPKRLIB, started in its own folder; the
// port is read from the line it prints. Stopped by SIGTERM at the end.
class TestServer {
 public:
  // `database_bytes` becomes DIR/SPKRLIB (none when empty); `options` go
  // to sonoweb after the port and the database.
  explicit TestServer(const std::string& database_bytes, const std::vector<std::string>& options = {})
      : dir_("sonoweb") {
    if (!database_bytes.empty()) WriteBytes(database(), database_bytes);
    int out[2];
    if (pipe(out) != 0) return;
    const std::string program = SONO_BIN_DIR "/sonoweb";
    const std::string db = database();
    const std::string log = dir_.File("sonoweb.log");
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test, even a test that crashed, and keeps
      // no descriptor of the test runner's open.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      std::vector<const char*> argv = {program.c_str(), "--port", "0", "--database", db.c_str()};
      for (const std::string& o : options) argv.push_back(o.c_str());
      argv.push_back(nullptr);
      execv(program.c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(out[1]);
    // "sonoweb: open http://127.0.0.1:PORT/ (database ...)"
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(out[0]);
    const size_t host = line_.find("://");
    const size_t colon = host == std::string::npos ? host : line_.rfind(':', line_.find('/', host + 3));
    if (colon != std::string::npos) port_ = std::atoi(line_.c_str() + colon + 1);
  }
  ~TestServer() { (void)Stop(); }

  // Stops it by SIGTERM; its exit status, -1 if it did not exit by itself.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // The line it printed at its start.
  const std::string& printed() const { return line_; }
  pid_t pid() const { return pid_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string database() const { return dir_.File("SPKRLIB"); }
  // Whether the process is still running (it did not crash).
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // `read_timeout_s`: how long an answer may take (writes wait for the disk,
  // and a sanitized build on a busy machine is many times slower).
  std::unique_ptr<httplib::Client> Client(int read_timeout_s = 60) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_connection_timeout(5);
    client->set_read_timeout(read_timeout_s);
    return client;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string line_;
};

}  // namespace sono

#endif  // SONOWEB_TEST_SERVER_H_
