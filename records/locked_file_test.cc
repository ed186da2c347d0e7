/*
 * Runs the file writers on real files, links, FIFOs and devices, and checks the resulting bytes,
 * the error text and, for many cases, what is left in the folder. Each test gets a fresh temporary
 * folder, fills it with plain streams that bypass the locking, calls the writer, then reads the
 * outcome back the same way. A listing that includes dot files exposes a lock, copy or journal
 * left behind. Cases that would disturb the test process, a file-size limit or another account,
 * run in a child or through RunAsAccount. The tests on two accounts are skipped when
 * OtherAccount() gives none.
 */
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
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "testing/accounts.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

class LockedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/locked_XXXXXX";
    // mkdtemp overwrites the six X's in the string's own buffer, so the pattern has to be a
    // writable local, and dir_ takes it after the call.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // Replaces the whole file without a lock, so a test can set up any state, even a lock file
  // itself. The temporary stream is closed at the end of the statement, so the bytes are there for
  // the next line.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as "", so compare with nonempty text where the file must
  // exist.
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Dot files are listed too, which is how a leftover ".SPKRLIB.lock" would show. Directory order
  // is unspecified, hence the sort before lists are compared.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Permission bits alone: the mask drops the file type. stat follows links, so a link reports its
  // target's mode.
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
    // The bytes are wiped before the refusal, to show that what a failed change did to its buffer
    // never reaches the file.
    bytes->clear();
    return Status::Error("no");
  });
  EXPECT_EQ("no", refused.message());
  EXPECT_EQ("abcdefgh", Get(path));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, Names());
}

TEST_F(LockedFileTest, NewFilesGetTheUmaskAndReplacedFilesKeepTheirMode) {
  // A new file asks for 0666, and 0666 less 027 is 0640. The old umask is put back before the
  // checks because it belongs to the whole process.
  const mode_t old_mask = umask(027);
  ASSERT_TRUE(ReplaceFile(File("new"), "x").ok());
  umask(old_mask);
  EXPECT_EQ(0640u, Mode(File("new")));

  Put(File("kept"), "old");
  // 0604 is a mode that neither this umask nor the usual 022 gives a new file, so finding it
  // afterwards means it was carried over.
  ASSERT_EQ(0, chmod(File("kept").c_str(), 0604));
  ASSERT_TRUE(ReplaceFile(File("kept"), "new").ok());
  EXPECT_EQ(0604u, Mode(File("kept")));
  EXPECT_EQ("new", Get(File("kept")));
}

TEST_F(LockedFileTest, LinksAreFollowedAlsoToAFileNotYetThere) {
  fs::create_directory(File("shared"));
  Put(File("shared/SPKRLIB"), "old");
  // The target is relative to the link's folder, not to the working directory. With link2 pointing
  // here, the writer has two links to follow before it reaches shared/SPKRLIB.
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
  // Opening a FIFO for writing normally blocks until someone opens it for reading, so the reader
  // needs its own thread. Get ends when the writer closes its end, and join() must come before
  // read_back is looked at.
  std::thread reader([&] { read_back = Get(fifo); });
  ASSERT_TRUE(ReplaceFile(fifo, "through the pipe").ok());
  reader.join();
  EXPECT_EQ("through the pipe", read_back);
  EXPECT_TRUE(fs::is_fifo(fifo));

  ASSERT_TRUE(ReplaceFile("/dev/null", "nothing").ok());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // /dev/full fails every write with "no space", which tests the error path of a direct write
  // without filling a disk.
  const Status full = ReplaceFile("/dev/full", "x");
  ASSERT_FALSE(full.ok());
  EXPECT_NE(std::string::npos, full.message().find("/dev/full")) << full.message();
  EXPECT_FALSE(ReplaceFile(dir_, "x").ok()) << "a folder is no file";
}

TEST_F(LockedFileTest, DashIsStandardOutput) {
  // The capture redirects the descriptor itself, so output that does not pass through stdio is
  // caught as well.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ReplaceFile("-", "to stdout\n").ok());
  EXPECT_EQ("to stdout\n", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(fs::exists("-"));
}

// Root too: a file made read-only says "keep me" to everyone.
TEST_F(LockedFileTest, AReadOnlyFileIsNotReplaced) {
  Put(File("ro"), "keep");
  // Root passes ordinary permission checks, so when the tests run as root the refusal has to come
  // from the writer's own look at the mode.
  ASSERT_EQ(0, chmod(File("ro").c_str(), 0444));
  const Status status = ReplaceFile(File("ro"), "lost");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(std::string::npos, status.message().find("Permission denied")) << status.message();
  EXPECT_EQ("keep", Get(File("ro")));
}

// Whatever is in the way of the lock file, the writer writes nothing and says
// why: no writer may go ahead without the lock every other writer takes.
TEST_F(LockedFileTest, AWriterThatCannotTakeTheLockWritesNothing) {
  const std::string path = File("SPKRLIB");
  const std::string lock = LockFilePath(path);
  // Each `make` puts one obstacle at the lock's name. It runs inside the loop, after the folder
  // has been rebuilt, so the cases do not affect each other.
  const struct {
    const char* what;
    std::function<void()> make;
    std::string reason;
  } kCases[] = {
      {"a folder", [&] { fs::create_directory(lock); }, lock + " is a folder, not a lock file"},
      {"a dangling link", [&] { fs::create_symlink(File("nowhere"), lock); },
       lock + " is a symbolic link, not a lock file"},
      {"a link to a file", [&] { Put(File("other"), ""), fs::create_symlink(File("other"), lock); },
       lock + " is a symbolic link, not a lock file"},
      {"a FIFO", [&] { mkfifo(lock.c_str(), 0666); }, lock + " is not a lock file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Put(path, "old");
    c.make();
    // Taken with the obstacle in place: the writer must neither remove it nor add anything of its
    // own.
    const std::vector<std::string> before = Names();
    // Both writes have run before the first status is checked, so the bytes and names compared
    // below are those after the two attempts.
    for (const Status& status : {AppendToFile(path, "new"), ReplaceFile(path, "new")}) {
      EXPECT_EQ("cannot lock " + path + ": " + c.reason, status.message());
    }
    EXPECT_EQ("old", Get(path));
    EXPECT_EQ(before, Names());
  }
}

TEST_F(LockedFileTest, AHeldLockMakesTheWriterGiveUpWithinAFewSeconds) {
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  const int held = open(LockFilePath(path).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  // flock belongs to the open file, not to the process, so this descriptor blocks the writer's own
  // open of the same lock file even within one program.
  ASSERT_EQ(0, flock(held, LOCK_EX));
  const auto start = std::chrono::steady_clock::now();
  const Status status = ReplaceFile(path, "new");
  const auto waited = std::chrono::steady_clock::now() - start;
  close(held);
  // The test made this lock file, so it removes it; otherwise the name check at the end would find
  // it.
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
  // The limit is set in a child because a lowered hard limit cannot in general be raised again and
  // would hit the later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The signal is not ignored here beforehand: the write path does it.
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // 5000 bytes against a limit of 1000, so the write has to fail partway.
    const Status status = ReplaceFile(path, std::string(5000, 'x'));
    // _exit skips the test framework's cleanup and the stream buffers inherited from the parent.
    // Status 0 means that the expected error came back.
    _exit(!status.ok() && status.message().find("File too large") != std::string::npos ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(child, waitpid(child, &wait_status, 0));
  // Checked first because an exit status has a meaning only after a normal exit; death by SIGXFSZ
  // would end here.
  ASSERT_TRUE(WIFEXITED(wait_status)) << "ended by signal " << WTERMSIG(wait_status);
  EXPECT_EQ(0, WEXITSTATUS(wait_status));
  EXPECT_EQ("old", Get(path));
  EXPECT_EQ(std::vector<std::string>{"SPKRLIB"}, Names());
}

TEST_F(LockedFileTest, ACopyLeftByAKilledWriterIsRemovedByTheNextAndNothingElse) {
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  // Has the exact form of an abandoned copy: the marker followed by six characters.
  Put(File(".SPKRLIB.sonobuilder-copy-a1B2c3"), "killed halfway");
  // A user's own files beside it, named as a person names copies.
  const std::vector<std::string> mine = {".SPKRLIB.backup", ".SPKRLIB.old001", ".SPKRLIB.2024v1", ".SPKRLIB.a1B2c3",
                                         ".SPKRLIB.sonobuilder-copy-mine"};
  for (const std::string& name : mine) Put(File(name), "the user's");
  ASSERT_TRUE(AppendToFile(path, "+").ok());
  std::vector<std::string> expected = mine;
  expected.push_back("SPKRLIB");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Names());
}

// Two accounts on one folder: root and nobody, who share a group. Every
// change keeps the file's owner, group and mode (a copy that would change
// hands is not renamed into place: the file is changed where it is), or
// writes nothing and says why.
TEST_F(LockedFileTest, FilesSharedBetweenAccountsKeepTheirOwnerGroupAndMode) {
  const std::optional<Account> nobody = OtherAccount();
  if (!nobody) GTEST_SKIP() << "needs root, to act as nobody too";
  const std::string path = File("SPKRLIB");
  const gid_t shared = nobody->shared_group;
  struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  // The first two cases succeed across accounts. In the third the file is writable but 0755 on the
  // folder stops the lock from being made; in the fourth the folder is writable but 0644 on the
  // file refuses the group.
  const struct {
    const char* what;
    Owner folder, file;
    bool as_nobody;
    std::string refusal;  // "" when the change is made
  } kCases[] = {
      {"a member of the file's group", {0, shared, 0775}, {0, shared, 0664}, true, ""},
      {"root on nobody's file", {0, shared, 0775}, {nobody->uid, nobody->gid, 0640}, false, ""},
      {"a member with a group-writable file in a folder it may not write",
       {0, shared, 0755},
       {0, shared, 0664},
       true,
       "cannot lock " + path + ": its lock file " + LockFilePath(path) +
           " cannot be made in that folder (Permission denied)"},
      {"a file the member may not write", {0, shared, 0775}, {0, shared, 0644}, true,
       "could not write " + path + ": Permission denied"},
  };
  // mkdtemp makes the folder 0700, which nobody could not even pass through.
  ASSERT_EQ(0, chmod(dir_.c_str(), 0755));  // the way in for nobody
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string folder = File("shared");
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string file = folder + "/SPKRLIB";
    Put(file, "old");
    ASSERT_EQ(0, chown(folder.c_str(), c.folder.uid, c.folder.gid));
    ASSERT_EQ(0, chmod(folder.c_str(), c.folder.mode));
    ASSERT_EQ(0, chown(file.c_str(), c.file.uid, c.file.gid));
    ASSERT_EQ(0, chmod(file.c_str(), c.file.mode));
    // The outcome is reduced to text, empty for success, so one lambda serves both the direct call
    // and RunAsAccount.
    auto change = [&] {
      const Status status = AppendToFile(file, "+");
      return status.ok() ? std::string() : status.message();
    };
    const std::string message = c.as_nobody ? RunAsAccount(*nobody, change) : change();
    std::string refusal = c.refusal;
    // The table was written with paths directly in dir_, while the file is in "shared", so both
    // names are moved there. The two searches do not collide: "/SPKRLIB" does not occur in
    // "/.SPKRLIB.lock".
    if (size_t at = refusal.find(path); at != std::string::npos) refusal.replace(at, path.size(), file);
    if (size_t at = refusal.find(LockFilePath(path)); at != std::string::npos) {
      refusal.replace(at, LockFilePath(path).size(), LockFilePath(file));
    }
    EXPECT_EQ(refusal, message);
    EXPECT_EQ(refusal.empty() ? "old+" : "old", Get(file));
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(c.file.uid, st.st_uid);
    EXPECT_EQ(c.file.gid, st.st_gid);
    EXPECT_EQ(c.file.mode, st.st_mode & 07777);
    // The one entry is the file itself; a lock, copy or journal would make it two.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), {})) << "something left beside it";
  }
}

// A lock file that another account left and this one may not open is not
// bypassed: the writer says whose it is and what to do.
TEST_F(LockedFileTest, AnotherAccountsUnreadableLockIsReportedNotBypassed) {
  const std::optional<Account> nobody = OtherAccount();
  if (!nobody) GTEST_SKIP() << "needs root, to act as nobody too";
  // Folder and file are opened to everyone, so that the lock file's 0600 is the one thing in
  // nobody's way.
  ASSERT_EQ(0, chmod(dir_.c_str(), 0777));
  const std::string path = File("SPKRLIB");
  Put(path, "old");
  ASSERT_EQ(0, chmod(path.c_str(), 0666));
  const std::string lock = LockFilePath(path);
  Put(lock, "");
  ASSERT_EQ(0, chmod(lock.c_str(), 0600));
  // No process holds the lock here; the failure comes from opening the file, so the answer is
  // immediate and differs from the "is busy" one.
  const std::string message = RunAsAccount(*nobody, [&] { return AppendToFile(path, "+").message(); });
  EXPECT_EQ("cannot lock " + path + ": " + lock + " belongs to another account and may not be opened (" +
                "Permission denied); if no program is changing " + path + ", remove it",
            message);
  EXPECT_EQ("old", Get(path));

}

}  // namespace
}  // namespace sono
