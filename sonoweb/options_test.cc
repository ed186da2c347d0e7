// sonoweb's command line through the built program.
#include <gtest/gtest.h>

#include "sonoweb/test_server.h"

namespace sono {
namespace {

TEST(Options, BadOptionsEndWithStatus2AndHelpWith0) {
  const std::vector<std::vector<std::string>> kBad = {
      {"--port", "abc"}, {"--port", "70000"}, {"--port"}, {"--listen="}, {"--bogus"}, {"stray"}, {"--help=1"},
  };
  for (const auto& args : kBad) {
    std::vector<std::string> argv = {SONO_BIN_DIR "/sonoweb"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    RunToEnd(argv, &status);
    EXPECT_EQ(2, status) << args[0];
  }
  int status = -1;
  const std::string help = RunToEnd({SONO_BIN_DIR "/sonoweb", "--help"}, &status);
  EXPECT_EQ(0, status);
  for (const char* option : {"--port N", "--listen ADDR", "--database PATH"}) {
    EXPECT_NE(std::string::npos, help.find(option)) << option;
  }
}

TEST(Options, APortInUseIsSaidAndEndsWithStatus1) {
  TestServer first("");
  int status = -1;
  RunToEnd({SONO_BIN_DIR "/sonoweb", "--port", std::to_string(first.port())}, &status);
  EXPECT_EQ(1, status);
  EXPECT_TRUE(first.alive());
}

}  // namespace
}  // namespace sono
