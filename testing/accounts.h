// A second account for tests of files that two people share: "nobody", with
// a group it shares with root ("users", or gid 100) beside its own. Only
// root can act as it, so the tests that need it skip elsewhere.
#ifndef TESTING_ACCOUNTS_H_
#define TESTING_ACCOUNTS_H_

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace sono {

struct Account {
  uid_t uid;
  gid_t gid;           // its own group
  gid_t shared_group;  // a group root's files may have, which it is in
};

// Whether any account may pass through every folder of `path` (a checkout
// in a folder of mode 0700, such as mktemp -d makes, is closed to nobody).
inline bool OpenToOthers(const std::string& path) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    struct stat st;
    if (::stat(path.substr(0, end).c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    if (end == std::string::npos) return true;
  }
}

// nobody, when this process is root, the account exists and it can reach
// the built programs.
inline std::optional<Account> OtherAccount() {
  if (::geteuid() != 0) return std::nullopt;
#ifdef SONO_BIN_DIR
  if (!OpenToOthers(SONO_BIN_DIR)) return std::nullopt;
#endif
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  const group* users = ::getgrnam("users");
  return Account{pw->pw_uid, pw->pw_gid, users ? users->gr_gid : 100};
}

// In a child process: becomes the account for good. False when it cannot.
inline bool BecomeAccount(const Account& a) {
  const gid_t groups[] = {a.gid, a.shared_group};
  return ::setgroups(2, groups) == 0 && ::setgid(a.gid) == 0 && ::setuid(a.uid) == 0;
}

// Runs `work` in a child process as the account and returns what it
// returns (a message; "" for success), or why it could not be run.
inline std::string RunAsAccount(const Account& a, const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(fds[0]);
    const std::string message = BecomeAccount(a) ? work() : "could not become the other account";
    ssize_t ignored = ::write(fds[1], message.data(), message.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the other account's process ended by signal " + std::to_string(WTERMSIG(status));
  return message;
}

}  // namespace sono

#endif  // TESTING_ACCOUNTS_H_
