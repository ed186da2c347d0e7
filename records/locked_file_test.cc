#include "records/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

namespace sono {
namespace {

namespace fs = std::filesystem;

class LockedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/locked_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, stat(path.c_str(), &st));
    return st.st_mode & 07777;
  }

  std::string dir_;
};

TEST_F(LockedFileTest, TheChangeSeesTheFileAsItIsAndOnlyTheResultRemains) {
  const std::string path = File("SPKRLIB");
  Put(path, "abc");
  ASSERT_TRUE(ChangeFile(path, [](std::string* bytes) {
                EXPECT_EQ("abc", *bytes);
                bytes->append("def");
                return Status::Ok();
              }).ok());
  EXPECT_EQ("abcdef", Get(path));
  ASSERT_TRUE(AppendToFile(path, "gh").ok());
  EXPECT_EQ("abcdefgh", Get(path));

  // A refused change leaves the file and nothing beside it.
  const Status refused = ChangeFile(path, [](std::string* bytes) {
    bytes->clear();
    return Status::Error("no");
  });
  EXPECT_EQ("no", refused.message());
  EXPECT_EQ("abcdefgh", Get(path));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, Names());
}

TEST_F(LockedFileTest, NewFilesGetTheUmaskAndReplacedFilesKeepTheirMode) {
  const mode_t old_mask = umask(027);
  ASSERT_TRUE(ReplaceFile(File("new"), "x").ok());
  umask(old_mask);
  EXPECT_EQ(0640u, Mode(File("new")));

  Put(File("kept"), "old");
  ASSERT_EQ(0, chmod(File("kept").c_str(), 0604));
  ASSERT_TRUE(ReplaceFile(File("kept"), "new").ok());
  EXPECT_EQ(0604u, Mode(File("kept")));
  EXPECT_EQ("new", Get(File("kept")));
}

TEST_F(LockedFileTest, LinksAreFollowedAlsoToAFileNotYetThere) {
  fs::create_directory(File("shared"));
  Put(File("shared/SPKRLIB"), "old");
  ASSERT_EQ(0, symlink("shared/SPKRLIB", File("SPKRLIB").c_str()));
  ASSERT_EQ(0, symlink("SPKRLIB", File("link2").c_str()));
  ASSERT_TRUE(AppendToFile(File("link2"), "+").ok());
  EXPECT_TRUE(fs::is_symlink(File("SPKRLIB")));
  EXPECT_TRUE(fs::is_symlink(File("link2")));
  EXPECT_EQ("old+", Get(File("shared/SPKRLIB")));

  ASSERT_EQ(0, symlink(File("shared/later.csv").c_str(), File("dangling").c_str()));
  ASSERT_TRUE(ReplaceFile(File("dangling"), "csv").ok());
  EXPECT_TRUE(fs::is_symlink(File("dangling")));
  EXPECT_EQ("csv", Get(File("shared/later.csv")));
}

TEST_F(LockedFileTest, FifosAndDevicesAreWrittenDirectly) {
  const std::string fifo = File("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string read_back;
  std::thread reader([&] { read_back = Get(fifo); });
  ASSERT_TRUE(ReplaceFile(fifo, "through the pipe").ok());
  reader.join();
  EXPECT_EQ("through the pipe", read_back);
  EXPECT_TRUE(fs::is_fifo(fifo));

  ASSERT_TRUE(ReplaceFile("/dev/null", "nothing").ok());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  const Status full = ReplaceFile("/dev/full", "x");
  ASSERT_FALSE(full.ok());
  EXPECT_NE(std::string::npos, full.message().find("/dev/full")) << full.message();
  EXPECT_FALSE(ReplaceFile(dir_, "x").ok()) << "a folder is no file";
}

TEST_F(LockedFileTest, DashIsStandardOutput) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ReplaceFile("-", "to stdout\n").ok());
  EXPECT_EQ("to stdout\n", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(fs::exists("-"));
}

TEST_F(LockedFileTest, AReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Put(File("ro"), "keep");
  ASSERT_EQ(0, chmod(File("ro").c_str(), 0444));
  const Status status = ReplaceFile(File("ro"), "lost");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(std::string::npos, status.message().find("Permission denied")) << status.message();
  EXPECT_EQ("keep", Get(File("ro")));
}

TEST_F(LockedFileTest, AHeldLockMakesTheWriterGiveUpWithinAFewSeconds) {
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  const int held = open(LockFilePath(path).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  const auto start = std::chrono::steady_clock::now();
  const Status status = ReplaceFile(path, "new");
  const auto waited = std::chrono::steady_clock::now() - start;
  close(held);
  unlink(LockFilePath(path).c_str());
  EXPECT_EQ(path + " is busy: another program is changing it", status.message());
  EXPECT_GE(waited, kLockWait);
  EXPECT_LT(waited, kLockWait + std::chrono::seconds(2));
  EXPECT_EQ("old", Get(path));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, Names());
}

TEST_F(LockedFileTest, AFileSizeLimitIsAnErrorAndLeavesTheOldFile) {
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signal is not ignored here beforehand: the write path does it.
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Status status = ReplaceFile(path, std::string(5000, 'x'));
    _exit(!status.ok() && status.message().find("File too large") != std::string::npos ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(child, waitpid(child, &wait_status, 0));
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(0, WEXITSTATUS(wait_status));
  EXPECT_EQ("old", Get(path));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, Names());
}

TEST_F(LockedFileTest, ACopyLeftByAKilledWriterIsRemovedByTheNext) {
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  Put(File(".SPKRLIB.a1B2c3"), "killed halfway");
  Put(File(".SPKRLIB.notmine"), "the user's");
  ASSERT_TRUE(AppendToFile(path, "+").ok());
  EXPECT_EQ((std::vector<std::string>{".SPKRLIB.notmine", "SPKRLIB"}), Names());
}

}  // namespace
}  // namespace sono
