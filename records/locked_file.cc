#include "records/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

namespace sono {

namespace {

constexpr std::chrono::milliseconds kLockPoll{5};
constexpr int kMaxLinks = 40;

std::string Failure(const std::string& path, int error) {
  return "could not write " + path + ": " + std::strerror(error);
}

// "dir/" and "NAME" of a path; the folder is "" for a bare name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

using Pieces = std::vector<std::string_view>;

size_t TotalSize(const Pieces& pieces) {
  size_t total = 0;
  for (std::string_view p : pieces) total += p.size();
  return total;
}

// Every piece, in order, from the start of fd (positioned) or where it is.
// Small pieces (records) are gathered into a buffer of a size the cache
// holds and written a buffer at a time.
bool WritePieces(int fd, const Pieces& pieces, bool positioned) {
  constexpr size_t kGather = 256 * 1024;
  std::unique_ptr<char[]> gathered;
  size_t used = 0;
  off_t at = 0;
  auto write_all = [&](const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = positioned ? ::pwrite(fd, data, size, at) : ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        errno = EIO;
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
      at += n;
    }
    return true;
  };
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;  // its data() may be null
    if (piece.size() >= kGather / 4) {
      if ((used > 0 && !write_all(gathered.get(), used)) || !write_all(piece.data(), piece.size())) return false;
      used = 0;
      continue;
    }
    if (used + piece.size() > kGather) {
      if (!write_all(gathered.get(), used)) return false;
      used = 0;
    }
    if (!gathered) gathered.reset(new char[kGather]);
    std::memcpy(gathered.get() + used, piece.data(), piece.size());
    used += piece.size();
  }
  return used == 0 || write_all(gathered.get(), used);
}

// A file's bytes, read without first clearing the memory they go into.
class Buffer {
 public:
  std::string_view view() const { return {data_.get(), size_}; }

  // The whole file behind fd, whose size is `size` now.
  bool ReadAll(int fd, off_t size) {
    size_t capacity = static_cast<size_t>(size) + 1;  // room to see the end at once
    data_.reset(new char[capacity]);
    size_ = 0;
    for (;;) {
      if (size_ == capacity) {  // the file has grown
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::memcpy(larger.get(), data_.get(), size_);
        data_ = std::move(larger);
        capacity *= 2;
      }
      const ssize_t n = ::pread(fd, data_.get() + size_, capacity - size_, static_cast<off_t>(size_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      size_ += static_cast<size_t>(n);
    }
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// Holds the exclusive lock of one file until it goes out of scope. The lock
// file exists only while it is held: the holder removes it before letting
// go, and a program that got the lock on a file already removed (or
// replaced by a newer lock file) tries again.
class WriteLock {
 public:
  ~WriteLock() {
    if (fd_.get() >= 0 && !lock_path_.empty()) ::unlink(lock_path_.c_str());
  }

  Status Take(const std::string& real, const std::string& shown) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      lock_path_ = LockFilePath(real);
      fd_.Reset(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
      // Another account's lock file: locked all the same (a lock needs no
      // write permission).
      if (fd_.get() < 0 && errno == EACCES) fd_.Reset(::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      if (fd_.get() < 0) {
        // A folder we may not write: the file itself is locked (it is then
        // written in place, so it keeps its inode).
        lock_path_.clear();
        fd_.Reset(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd_.get() < 0) {
          if (errno == ENOENT) return Status::Ok();  // no folder: the write itself says so
          return Status::Error(Failure(shown, errno));
        }
      }
      while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
          const Status error = Status::Error(Failure(shown, errno));
          fd_.Reset();
          return error;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          fd_.Reset();
          return Status::Error(shown + " is busy: another program is changing it");
        }
        std::this_thread::sleep_for(kLockPoll);
      }
      if (lock_path_.empty()) return Status::Ok();
      struct stat held, now;
      if (::fstat(fd_.get(), &held) == 0 && ::stat(lock_path_.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
          held.st_dev == now.st_dev) {
        return Status::Ok();
      }
      fd_.Reset();  // the lock file of a writer that has finished: again
    }
  }

 private:
  Fd fd_;  // closing it releases the lock
  std::string lock_path_;
};

// ".NAME." followed by the six characters mkstemp chose.
bool IsLeftoverCopy(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Only the holder of the lock makes copies, so under the lock a copy beside
// the file was left by a writer that was killed.
void RemoveLeftoverCopies(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (IsLeftoverCopy(e->d_name, name)) ::unlink((dir + e->d_name).c_str());
  }
  ::closedir(d);
}

Status WriteDirectly(int fd, const std::string& shown, const Pieces& pieces) {
  if (!WritePieces(fd, pieces, false)) return Status::Error(Failure(shown, errno));
  return Status::Ok();
}

// A regular file whose folder we may not write: the new bytes over the old.
Status WriteInPlace(const std::string& real, const std::string& shown, const Pieces& pieces) {
  Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return Status::Error(Failure(shown, errno));
  if (!WritePieces(fd.get(), pieces, true) || ::ftruncate(fd.get(), static_cast<off_t>(TotalSize(pieces))) != 0 ||
      ::fdatasync(fd.get()) != 0) {
    return Status::Error(Failure(shown, errno));
  }
  return Status::Ok();
}

Status ChangeRegularFile(const std::string& real, const std::string& shown, const PieceChange& change,
                         bool read_old) {
  WriteLock lock;
  if (Status status = lock.Take(real, shown); !status.ok()) return status;
  const auto [dir, name] = SplitPath(real);
  RemoveLeftoverCopies(dir, name);

  // The file as it is now, read under the lock.
  Buffer old_bytes;
  Pieces pieces;
  struct stat st;
  bool exists = false;
  {
    Fd old(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.get() < 0 && errno != ENOENT) return Status::Error(Failure(shown, errno));
    if (old.get() >= 0) {
      if (::fstat(old.get(), &st) != 0) return Status::Error(Failure(shown, errno));
      if (!S_ISREG(st.st_mode)) {
        // Became something else meanwhile: written directly after all.
        old.Reset();
        Fd out(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
        if (out.get() < 0) return Status::Error(Failure(shown, errno));
        if (Status status = change({}, &pieces); !status.ok()) return status;
        return WriteDirectly(out.get(), shown, pieces);
      }
      // A file made read-only is not replaced, though its folder allows it.
      if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0) return Status::Error(Failure(shown, errno));
      exists = true;
      if (read_old && !old_bytes.ReadAll(old.get(), st.st_size)) {
        return Status::Error("could not read " + shown + ": " + std::strerror(errno));
      }
    }
  }
  if (Status status = change(old_bytes.view(), &pieces); !status.ok()) return status;

  std::string copy_path = dir + "." + name + ".XXXXXX";
  Fd copy(::mkstemp(copy_path.data()));
  if (copy.get() < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) return WriteInPlace(real, shown, pieces);
    return Status::Error(Failure(shown, error));
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(copy.get(), st.st_uid, st.st_gid);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = 0;
  // The copy's bytes reach the disk before its name takes the file's place
  // (see the header: only changes of a file's own bytes are synced).
  if (::fchmod(copy.get(), mode) != 0 || !WritePieces(copy.get(), pieces, true) ||
      (read_old && ::fsync(copy.get()) != 0)) {
    error = errno;
  }
  if (::close(copy.Release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(copy_path.c_str(), real.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(copy_path.c_str());
    return Status::Error(Failure(shown, error));
  }
  return Status::Ok();
}

Status Change(const std::string& path, const PieceChange& change, bool read_old) {
  IgnoreFileSizeSignal();
  Pieces pieces;
  if (path == "-") {
    if (Status status = change({}, &pieces); !status.ok()) return status;
    return WriteDirectly(STDOUT_FILENO, "standard output", pieces);
  }
  const std::string real = RealFilePath(path);
  struct stat st;
  if (::stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return Status::Error(Failure(path, EISDIR));
    // A device or FIFO: written as it is, with nothing to rename.
    Fd out(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
    if (out.get() < 0) return Status::Error(Failure(path, errno));
    if (Status status = change({}, &pieces); !status.ok()) return status;
    return WriteDirectly(out.get(), path, pieces);
  }
  return ChangeRegularFile(real, path, change, read_old);
}

}  // namespace

Status ChangeFile(const std::string& path, const FileChange& change) {
  std::string bytes;
  return Change(
      path,
      [&](std::string_view current, Pieces* pieces) {
        bytes.assign(current);
        if (Status status = change(&bytes); !status.ok()) return status;
        pieces->assign({bytes});
        return Status::Ok();
      },
      true);
}

Status ChangeFileInPieces(const std::string& path, const PieceChange& change) { return Change(path, change, true); }

Status ReplaceFile(const std::string& path, std::string_view bytes) {
  return Change(
      path,
      [&](std::string_view, Pieces* pieces) {
        pieces->assign({bytes});
        return Status::Ok();
      },
      false);
}

Status ReplaceFileInPieces(const std::string& path, const std::vector<std::string_view>& pieces) {
  return Change(
      path,
      [&](std::string_view, Pieces* out) {
        *out = pieces;
        return Status::Ok();
      },
      false);
}

Status AppendToFile(const std::string& path, std::string_view bytes) {
  return Change(
      path,
      [&](std::string_view current, Pieces* pieces) {
        pieces->assign({current, bytes});
        return Status::Ok();
      },
      true);
}

Status ReadWholeFile(const std::string& path, std::string* bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return Status::Error("could not read " + path + ": " + std::strerror(errno));
  bytes->resize(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 65536);
  size_t done = 0;
  for (;;) {
    if (done == bytes->size()) bytes->resize(bytes->size() * 2);
    const ssize_t n = ::read(fd.get(), bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Error("could not read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  return Status::Ok();
}

std::string WriteFailureReason(const Status& status, const std::string& path) {
  const std::string prefix = "could not write " + path + ": ";
  const std::string& message = status.message();
  return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

std::string RealFilePath(const std::string& path) {
  std::string p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return p;
    target.resize(static_cast<size_t>(n));
    p = target.front() == '/' ? target : SplitPath(p).first + target;
  }
  return p;
}

std::string LockFilePath(const std::string& path) {
  const auto [dir, name] = SplitPath(RealFilePath(path));
  return dir + "." + name + ".lock";
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace sono
