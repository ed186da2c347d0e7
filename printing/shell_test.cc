#include "printing/shell.h"

#include <signal.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "console/scripted_console.h"

namespace sono {
namespace {

class UserShellTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* shell = std::getenv("SHELL");
    had_shell_ = shell != nullptr;
    if (shell) saved_shell_ = shell;
  }
  void TearDown() override {
    if (had_shell_) {
      setenv("SHELL", saved_shell_.c_str(), 1);
    } else {
      unsetenv("SHELL");
    }
  }
  static void (*SigintHandler())(int) {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
  }

  bool had_shell_ = false;
  std::string saved_shell_;
};

TEST_F(UserShellTest, RunsTheUsersShellAndRestoresSignals) {
  const auto before = SigintHandler();
  // The user's last command failing is not a failure of the shell.
  for (const char* shell : {"/bin/true", "/bin/false"}) {
    setenv("SHELL", shell, 1);
    ScriptedConsole console;
    UserShell user_shell;
    const Status status = user_shell.Run(console);
    EXPECT_TRUE(status.ok()) << shell << ": " << status.message();
  }
  EXPECT_EQ(before, SigintHandler());
}

TEST_F(UserShellTest, MissingShellIsReportedByPath) {
  setenv("SHELL", "/nonexistent", 1);
  ScriptedConsole console;
  UserShell user_shell;
  const Status status = user_shell.Run(console);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("could not start the shell /nonexistent: No such file or directory", status.message());
}

}  // namespace
}  // namespace sono
