/*
 * Checks the exact bytes a printout produces, first in memory and then at the real destinations: a
 * plain file, a link, a FIFO and a shell command. The MemoryPrinter tests cover what all printers
 * share, namely column counting, wrapping and the rule that bytes pass only between a successful
 * Begin() and End(). The device tests go through MakePrinter() and read the result after End(),
 * since a file printout is held back until then and a command is waited for there. Tests that need
 * a file-size limit run in a forked child.
 */
#include "printing/printer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace sono {
namespace {

TEST(Printer, SmallPrintoutBytes) {
  MemoryPrinter printer;
  ASSERT_TRUE(printer.Begin().ok());
  printer.Control(Printer::kCondensedOn);  // control bytes take no column
  printer.Print("AB");
  // "AB" leaves the column at 3, so 7 blanks follow and X lands in column 10.
  printer.Column(10);
  printer.Print("X");
  printer.Column(5);  // already past it: next line
  printer.Print("Y");
  printer.Column(6);  // already there: nothing
  printer.PrintLine();
  // Numbers carry a trailing blank, and a positive one a leading blank in place of the sign: " 1.5
  // " and "-20 ".
  printer.PrintNumber(1.5);
  printer.PrintNumber(-20);
  printer.Control(Printer::kFormFeed);  // back to column 1
  printer.Column(3);
  printer.PrintLine("Z");
  printer.Control(Printer::kCondensedOff);
  ASSERT_TRUE(printer.End().ok());
  // The literal is split after \x0f because a hex escape takes in every hex digit that follows,
  // and "AB" would become part of it.
  EXPECT_EQ(
      "\x0f"
      "AB       X\r\n"
      "    Y\r\n"
      " 1.5 -20 \x0c"
      "  Z\r\n"
      "\x12",
      printer.bytes());
  EXPECT_EQ(1, printer.printouts());
}

TEST(Printer, LongLinesWrapAtTheLineWidth) {
  for (int width : {80, 132}) {
    MemoryPrinter printer;
    printer.SetWidth(width);
    ASSERT_TRUE(printer.Begin().ok());
    const std::string full(width, 'a');
    printer.PrintLine(full);  // exactly fits: one line, no empty line after it
    printer.PrintLine(full + "bc");
    printer.Print(std::string(width - 1, 'd'));
    // At width 80 the column is 80 and the target 83, so 3 blanks are printed: one fills the line,
    // two open the next, and "e" lands in column 3.
    printer.Column(width + 3);  // blanks wrap like text
    printer.Print("e");
    ASSERT_TRUE(printer.End().ok());
    EXPECT_EQ(full + "\r\n" + full + "\r\nbc\r\n" + std::string(width - 1, 'd') + " \r\n  e", printer.bytes())
        << "width " << width;
  }
}

// End() adds no line end of its own, so "abc" stays open in the bytes. Had Begin() kept the old
// column 4, Column(3) would have started a new line first.
TEST(Printer, EachPrintoutStartsAtColumnOne) {
  MemoryPrinter printer;
  ASSERT_TRUE(printer.Begin().ok());
  printer.Print("abc");  // the printout ends in mid-line
  ASSERT_TRUE(printer.End().ok());
  ASSERT_TRUE(printer.Begin().ok());
  printer.Column(3);
  printer.Print("x");
  ASSERT_TRUE(printer.End().ok());
  EXPECT_EQ("abc  x", printer.bytes());
  EXPECT_EQ(2, printer.printouts());
}

// Put() drops bytes while no printout is open. End() after a failed Begin() returns success,
// because Begin() has already reported that failure.
TEST(Printer, NothingIsWrittenWithoutASuccessfulBegin) {
  MemoryPrinter printer;
  printer.PrintLine("before any printout");
  printer.FailNextOpen();
  EXPECT_FALSE(printer.Begin().ok());
  printer.PrintLine("after a failed begin");
  printer.Control(Printer::kFormFeed);
  EXPECT_TRUE(printer.End().ok());
  EXPECT_EQ("", printer.bytes());
  EXPECT_EQ(0, printer.printouts());
  ASSERT_TRUE(printer.Begin().ok());  // the failure was for one printout only
  printer.Print("ok");
  ASSERT_TRUE(printer.End().ok());
  printer.Print("after end");
  EXPECT_EQ("ok", printer.bytes());
}

class PrinterDeviceTest : public testing::Test {
 protected:
  std::string ReadFile() const { return ReadBytes(path_); }
  // Passing no new action makes sigaction() only report the current one.
  static struct sigaction SigpipeAction() {
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    return now;
  }

  // Must come before dir_ and path_, which are initialised from it.
  TempDir temp_{"printer"};
  std::string dir_ = temp_.path();
  std::string path_ = temp_.File("LPT1.PRN");
};

TEST_F(PrinterDeviceTest, FileGetsEachPrintoutAppended) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the printer appends.
  std::ofstream(path_, std::ios::binary) << "earlier\r\n";
  std::unique_ptr<Printer> printer = MakePrinter(path_);
  EXPECT_EQ(path_, printer->Describe());
  // One printer serves both printouts; its buffer must be emptied in between, or "first" would be
  // appended twice.
  for (const char* line : {"first", "second"}) {
    ASSERT_TRUE(printer->Begin().ok());
    printer->PrintLine(line);
    printer->Control(Printer::kFormFeed);
    ASSERT_TRUE(printer->End().ok());
  }
  EXPECT_EQ("earlier\r\nfirst\r\n\x0csecond\r\n\x0c", ReadFile());
}

// The path does not exist, so Open() tests its folder, and that check supplies the reason.
TEST_F(PrinterDeviceTest, UnwritablePathFailsAtBeginWithTheReason) {
  const std::string bad = dir_ + "/no such dir/LPT1.PRN";
  std::unique_ptr<Printer> printer = MakePrinter(bad);
  const Status begin = printer->Begin();
  ASSERT_FALSE(begin.ok());
  EXPECT_NE(std::string::npos, begin.message().find(bad)) << begin.message();
  EXPECT_NE(std::string::npos, begin.message().find("No such file or directory")) << begin.message();
  printer->PrintLine("dropped");
  EXPECT_TRUE(printer->End().ok());
}

TEST_F(PrinterDeviceTest, PipeFeedsTheCommand) {
  const struct sigaction before = SigpipeAction();
  std::unique_ptr<Printer> printer = MakePrinter("|cat > '" + path_ + "'");
  EXPECT_EQ("|cat > '" + path_ + "'", printer->Describe());
  ASSERT_TRUE(printer->Begin().ok());
  printer->Control(Printer::kCondensedOn);
  printer->PrintLine("piped");
  // End() waits for the command to finish, so the file is complete when it is read.
  ASSERT_TRUE(printer->End().ok());
  EXPECT_EQ("\x0fpiped\r\n", ReadFile());
  EXPECT_EQ(before.sa_handler, SigpipeAction().sa_handler) << "SIGPIPE handling must be restored";
}

TEST_F(PrinterDeviceTest, FailingCommandIsReportedAtEndWithoutEndingTheProgram) {
  const struct sigaction before = SigpipeAction();
  // The first command exits without reading; the second closes its input but lives on for a
  // moment, so writes can fail while it still runs. In both cases the exit status is reported
  // ahead of the write error.
  for (const char* command : {"exit 3", "exec 0<&-; sleep 0.1; exit 3"}) {
    std::unique_ptr<Printer> printer = MakePrinter(std::string("|") + command);
    ASSERT_TRUE(printer->Begin().ok()) << command;
    // Far more than a pipe holds, so the writes meet a closed pipe.
    for (int i = 0; i < 20000; ++i) printer->PrintLine("a line nobody reads");
    const Status end = printer->End();
    ASSERT_FALSE(end.ok()) << command;
    EXPECT_NE(std::string::npos, end.message().find(command)) << end.message();
    EXPECT_NE(std::string::npos, end.message().find("exit status 3")) << end.message();
  }
  EXPECT_EQ(before.sa_handler, SigpipeAction().sa_handler);
}

TEST_F(PrinterDeviceTest, CommandThatStopsReadingIsReportedAsAWriteFailure) {
  // The command itself ends with status 0, so the kept write error is all that is left for End()
  // to report.
  std::unique_ptr<Printer> printer = MakePrinter("|exec 0<&-; sleep 0.1");
  ASSERT_TRUE(printer->Begin().ok());
  for (int i = 0; i < 20000; ++i) printer->PrintLine("a line nobody reads");
  const Status end = printer->End();
  ASSERT_FALSE(end.ok());
  EXPECT_NE(std::string::npos, end.message().find("Broken pipe")) << end.message();
}

TEST_F(PrinterDeviceTest, AFileSizeLimitLeavesTheFileAsItWasAndNothingBesideIt) {
  std::ofstream(path_, std::ios::binary) << "earlier\r\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 20 lines of 28 or 29 bytes make 570 bytes, well past the limit of 100, while the 9 bytes
    // already there fit.
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::unique_ptr<Printer> printer = MakePrinter(path_);
    bool ok = printer->Begin().ok();
    for (int i = 0; i < 20; ++i) printer->PrintLine("a line that does not fit " + std::to_string(i));
    const Status status = printer->End();
    // The test's verdict travels as the exit status; _exit() keeps the child from going on with
    // the other tests.
    _exit(ok && !status.ok() && status.message() == "could not print to " + path_ + ": File too large" ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(child, waitpid(child, &wait_status, 0));
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(0, WEXITSTATUS(wait_status));
  EXPECT_EQ("earlier\r\n", ReadFile());
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), {})) << "something left beside it";
}

TEST_F(PrinterDeviceTest, ALinkStaysALinkAndAFifoIsWrittenDirectly) {
  std::ofstream(dir_ + "/shared.prn", std::ios::binary) << "earlier\r\n";
  // The target is relative, so it is resolved from the link's own folder, not from the working
  // directory.
  ASSERT_EQ(0, symlink("shared.prn", path_.c_str()));
  std::unique_ptr<Printer> printer = MakePrinter(path_);
  ASSERT_TRUE(printer->Begin().ok());
  printer->PrintLine("through the link");
  ASSERT_TRUE(printer->End().ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ("earlier\r\nthrough the link\r\n", ReadBytes(dir_ + "/shared.prn"));

  const std::string fifo = dir_ + "/printer.fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string read_back;
  // The reader needs its own thread: opening a FIFO normally waits for the other end, so reading
  // and printing in one thread would block. It finishes when the printer closes its end.
  std::thread reader([&] { read_back = ReadBytes(fifo); });
  printer = MakePrinter(fifo);
  ASSERT_TRUE(printer->Begin().ok());
  printer->PrintLine("to the spooler");
  ASSERT_TRUE(printer->End().ok());
  reader.join();
  EXPECT_EQ("to the spooler\r\n", read_back);
}

}  // namespace
}  // namespace sono
