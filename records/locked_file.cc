#include "records/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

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
bool WritePieces(int fd, const Pieces& pieces, bool positioned, off_t from = 0) {
  constexpr size_t kGather = 256 * 1024;
  std::unique_ptr<char[]> gathered;
  size_t used = 0;
  off_t at = from;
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

thread_local LockWaitUntil* lock_wait_until = nullptr;

}  // namespace

LockWaitUntil::LockWaitUntil(std::chrono::steady_clock::time_point deadline)
    : outer_(lock_wait_until), deadline_(deadline) {
  lock_wait_until = this;
}

LockWaitUntil::~LockWaitUntil() { lock_wait_until = outer_; }

// Holds the exclusive lock of one file until it goes out of scope. The lock
// file exists only while it is held: the holder removes it before letting
// go, and a program that got the lock on a file already removed (or
// replaced by a newer lock file) tries again.
class WriteLock {
 public:
  ~WriteLock() {
    if (fd_.get() >= 0 && !lock_path_.empty()) ::unlink(lock_path_.c_str());
  }
  WriteLock() = default;
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  Status Take(const std::string& real, const std::string& shown) {
    const auto deadline = lock_wait_until ? lock_wait_until->deadline_ : std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      lock_path_ = LockFilePath(real);
      fd_.Reset(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
      // Another account's lock file: locked all the same (a lock needs no
      // write permission).
      int error = errno;
      if (fd_.get() < 0 && error == EACCES) {
        fd_.Reset(::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        // Gone meanwhile (its holder has finished): the lock file is made
        // anew, where the folder allows it.
        const std::string dir = SplitPath(real).first;
        if (fd_.get() < 0 && errno == ENOENT && std::chrono::steady_clock::now() < deadline &&
            ::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK, AT_EACCESS) == 0) {
          continue;
        }
        if (fd_.get() < 0 && errno != ENOENT) error = errno;
      }
      if (fd_.get() < 0) {
        lock_path_.clear();
        // No folder: nothing can be written there, and the write says so.
        if (error == ENOENT) return Status::Ok();
        return Status::Error(LockFailure(real, shown, error));
      }
      struct stat held;
      if (::fstat(fd_.get(), &held) != 0) {
        const Status error = Status::Error("cannot lock " + shown + ": " + std::strerror(errno));
        Release();
        return error;
      }
      if (!S_ISREG(held.st_mode)) {
        const Status error = Status::Error("cannot lock " + shown + ": " + lock_path_ + " is not a lock file");
        Release();
        return error;
      }
      // Every account that may change the file may take its lock: a lock
      // file we made is readable by all (it holds nothing).
      if (held.st_uid == ::geteuid() && (held.st_mode & 0444) != 0444) (void)::fchmod(fd_.get(), 0644);
      while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
          const Status error = Status::Error("cannot lock " + shown + ": " + std::strerror(errno));
          Release();
          return error;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          Release();
          return Status::Error(shown + " is busy: another program is changing it");
        }
        std::this_thread::sleep_for(kLockPoll);
      }
      struct stat now;
      if (::stat(lock_path_.c_str(), &now) == 0 && held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
        if (lock_wait_until) lock_wait_until->took_lock_ = true;
        return Status::Ok();
      }
      fd_.Reset();  // the lock file of a writer that has finished: again
    }
  }

 private:
  void Release() {
    fd_.Reset();
    lock_path_.clear();
  }

  // Why the lock file of `real` cannot be opened, for "cannot lock PATH: ...".
  static std::string LockFailure(const std::string& real, const std::string& shown, int error) {
    const std::string lock_path = LockFilePath(real);
    struct stat st;
    const bool there = ::lstat(lock_path.c_str(), &st) == 0;
    std::string why;
    if (there && S_ISLNK(st.st_mode)) {
      why = lock_path + " is a symbolic link, not a lock file";
    } else if (there && S_ISDIR(st.st_mode)) {
      why = lock_path + " is a folder, not a lock file";
    } else if (there && error == EACCES && st.st_uid != ::geteuid()) {
      why = lock_path + " belongs to another account and may not be opened (" + std::strerror(error) +
            "); if no program is changing " + shown + ", remove it";
    } else if (error == EACCES || error == EPERM || error == EROFS) {
      why = "its lock file " + lock_path + " cannot be made in that folder (" + std::strerror(error) + ")";
    } else {
      why = lock_path + ": " + std::strerror(error);
    }
    return "cannot lock " + shown + ": " + why;
  }

 private:
  Fd fd_;  // closing it releases the lock
  std::string lock_path_;
};

namespace {

// What this suite leaves beside a file, and nothing a user would name so:
// ".NAME.sonobuilder-copy-XXXXXX", the copy that takes the file's place, and
// ".NAME.sonobuilder-journal", the old bytes of a change made in place.
constexpr std::string_view kCopyMark = ".sonobuilder-copy-";
constexpr std::string_view kJournalMark = ".sonobuilder-journal";

std::string CopyPrefix(const std::string& name) { return "." + name + std::string(kCopyMark); }

std::string JournalPath(const std::string& real) {
  const auto [dir, name] = SplitPath(real);
  return dir + "." + name + std::string(kJournalMark);
}

// The copy's prefix followed by the six characters mkstemp chose.
bool IsLeftoverCopy(const std::string& entry, const std::string& name) {
  const std::string prefix = CopyPrefix(name);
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

bool SyncFolder(const std::string& dir) {
  Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return d.get() >= 0 && ::fsync(d.get()) == 0;
}

// The journal of a change made in place: the file's size before it, the
// offset of its first changed byte, a checksum, then the old bytes from
// that offset to the old end. It is written and synced before the file is
// touched; a journal that is cut short or does not add up was never
// followed by a change.
constexpr std::string_view kJournalMagic = "SONOBUILDER IN-PLACE JOURNAL 1\n";
constexpr size_t kJournalHeader = kJournalMagic.size() + 3 * 8;

uint64_t Checksum(uint64_t old_size, uint64_t offset, std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(old_size >> (8 * i)));
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(offset >> (8 * i)));
  for (char c : bytes) mix(static_cast<unsigned char>(c));
  return h;
}

void PutNumber(std::string* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

uint64_t GetNumber(std::string_view in) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

// Puts back the bytes a change in place had begun to overwrite, if a
// journal says one was interrupted. Called under the lock.
Status RollBack(const std::string& real, const std::string& shown) {
  const std::string journal_path = JournalPath(real);
  Fd journal(::open(journal_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (journal.get() < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::Error("could not undo an interrupted change of " + shown + ": " + journal_path + ": " +
                         std::strerror(errno));
  }
  struct stat st;
  Buffer bytes;
  if (::fstat(journal.get(), &st) != 0 || !S_ISREG(st.st_mode) || !bytes.ReadAll(journal.get(), st.st_size)) {
    return Status::Error("could not undo an interrupted change of " + shown + ": " + journal_path +
                         " cannot be read");
  }
  const std::string_view j = bytes.view();
  bool complete = j.size() >= kJournalHeader && j.substr(0, kJournalMagic.size()) == kJournalMagic;
  uint64_t old_size = 0, offset = 0;
  if (complete) {
    old_size = GetNumber(j.substr(kJournalMagic.size()));
    offset = GetNumber(j.substr(kJournalMagic.size() + 8));
    const std::string_view old_tail = j.substr(kJournalHeader);
    complete = offset <= old_size && old_tail.size() == old_size - offset &&
               GetNumber(j.substr(kJournalMagic.size() + 16)) == Checksum(old_size, offset, old_tail);
  }
  if (complete) {
    Fd file(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
    const Pieces old_tail = {j.substr(kJournalHeader)};
    if (file.get() < 0 || !WritePieces(file.get(), old_tail, true, static_cast<off_t>(offset)) ||
        ::ftruncate(file.get(), static_cast<off_t>(old_size)) != 0 || ::fdatasync(file.get()) != 0) {
      return Status::Error("could not undo an interrupted change of " + shown + ": " + std::strerror(errno));
    }
  }
  if (::unlink(journal_path.c_str()) != 0 && errno != ENOENT) {
    return Status::Error("could not undo an interrupted change of " + shown + ": " + journal_path + ": " +
                         std::strerror(errno));
  }
  return Status::Ok();
}

// How many leading bytes the new file shares with the old one.
size_t SamePrefix(std::string_view old, const Pieces& pieces) {
  size_t at = 0;
  for (std::string_view p : pieces) {
    const size_t n = std::min(p.size(), old.size() - at);
    const size_t same = static_cast<size_t>(std::mismatch(p.begin(), p.begin() + n, old.begin() + at).first - p.begin());
    at += same;
    if (same < p.size()) break;
  }
  return at;
}

// The pieces from byte `from` of the file they make.
Pieces PiecesFrom(const Pieces& pieces, size_t from) {
  Pieces rest;
  for (std::string_view p : pieces) {
    if (from >= p.size()) {
      from -= p.size();
      continue;
    }
    rest.push_back(p.substr(from));
    from = 0;
  }
  return rest;
}

// A file whose owner or group a copy could not carry (another account's
// file): the new bytes written over the old ones, after a journal of what
// they overwrite, which the next program to open the file rolls back if
// this one stops halfway.
Status WriteInPlace(const std::string& real, const std::string& shown, const struct stat& st, std::string_view old,
                    const Pieces& pieces) {
  Fd file(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
  if (file.get() < 0) return Status::Error(Failure(shown, errno));
  const size_t offset = SamePrefix(old, pieces);
  const std::string_view old_tail = old.substr(offset);
  std::string header(kJournalMagic);
  PutNumber(&header, old.size());
  PutNumber(&header, offset);
  PutNumber(&header, Checksum(old.size(), offset, old_tail));

  const std::string journal_path = JournalPath(real);
  const auto [dir, name] = SplitPath(real);
  {
    Fd journal(::open(journal_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Whoever may read the file may read its journal, and roll it back.
    if (journal.get() >= 0 && ::fchown(journal.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not of the file's group: the journal keeps this account's group.
    }
    const bool written = journal.get() >= 0 && ::fchmod(journal.get(), (st.st_mode & 0444) | 0600) == 0 &&
                         WritePieces(journal.get(), {header, old_tail}, true) && ::fsync(journal.get()) == 0;
    const int error = errno;
    if (!written || !SyncFolder(dir)) {
      if (journal.get() >= 0) ::unlink(journal_path.c_str());
      return Status::Error(Failure(shown, written ? errno : error));
    }
  }
  const size_t size = TotalSize(pieces);
  if (!WritePieces(file.get(), PiecesFrom(pieces, offset), true, static_cast<off_t>(offset)) ||
      ::ftruncate(file.get(), static_cast<off_t>(size)) != 0 || ::fdatasync(file.get()) != 0) {
    const int error = errno;
    // What was written is taken back at once: a full disk is no crash.
    const Status undone = RollBack(real, shown);
    return Status::Error(Failure(shown, error) + (undone.ok() ? "" : "; " + undone.message()));
  }
  ::unlink(journal_path.c_str());
  return Status::Ok();
}

Status WriteDirectly(int fd, const std::string& shown, const Pieces& pieces) {
  if (!WritePieces(fd, pieces, false)) return Status::Error(Failure(shown, errno));
  return Status::Ok();
}

// Can a copy made by this program be given the file's owner and group? Root
// can give any; others only their own account and a group they are in.
bool CopyCanKeepOwner(const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return true;
  if (st.st_uid != uid) return false;
  if (st.st_gid == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return n >= 0 && std::find(groups.begin(), groups.begin() + n, st.st_gid) != groups.begin() + n;
}

// May this program change the file (root too keeps off a read-only file)?
bool MayChange(const std::string& real, const struct stat& st) {
  if (::geteuid() == 0 && (st.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) == 0;
}

Status ChangeRegularFile(const std::string& real, const std::string& shown, const PieceChange& change,
                         bool read_old) {
  WriteLock lock;
  if (Status status = lock.Take(real, shown); !status.ok()) return status;
  const auto [dir, name] = SplitPath(real);
  RemoveLeftoverCopies(dir, name);
  if (Status status = RollBack(real, shown); !status.ok()) return status;

  // The file as it is now, read under the lock.
  Buffer old_bytes;
  Pieces pieces;
  struct stat st;
  Fd old(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (old.get() < 0 && errno != ENOENT) return Status::Error(Failure(shown, errno));
  const bool exists = old.get() >= 0;
  if (exists) {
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
    if (!MayChange(real, st)) return Status::Error(Failure(shown, errno));
    if (read_old && !old_bytes.ReadAll(old.get(), st.st_size)) {
      return Status::Error("could not read " + shown + ": " + std::strerror(errno));
    }
  }
  if (Status status = change(old_bytes.view(), &pieces); !status.ok()) return status;

  if (exists && !CopyCanKeepOwner(st)) {
    if (!read_old && !old_bytes.ReadAll(old.get(), st.st_size)) {
      return Status::Error("could not read " + shown + ": " + std::strerror(errno));
    }
    return WriteInPlace(real, shown, st, old_bytes.view(), pieces);
  }
  std::string copy_path = dir + CopyPrefix(name) + "XXXXXX";
  Fd copy(::mkstemp(copy_path.data()));
  if (copy.get() < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
      return Status::Error(Failure(shown, error) + " (no changed copy can be made in its folder)");
    }
    return Status::Error(Failure(shown, error));
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(copy.get(), st.st_uid, st.st_gid) != 0) {
      // A copy would change hands: the file is changed where it is instead.
      copy.Reset();
      ::unlink(copy_path.c_str());
      if (!read_old && !old_bytes.ReadAll(old.get(), st.st_size)) {
        return Status::Error("could not read " + shown + ": " + std::strerror(errno));
      }
      return WriteInPlace(real, shown, st, old_bytes.view(), pieces);
    }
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

Status OpenForReading(const std::string& path, int* fd) {
  *fd = -1;
  const std::string real = RealFilePath(path);
  struct stat journal;
  if (::lstat(JournalPath(real).c_str(), &journal) == 0) {
    WriteLock lock;
    if (Status status = lock.Take(real, path); !status.ok()) return status;
    if (Status status = RollBack(real, path); !status.ok()) return status;
  }
  // Not blocking: a FIFO would wait here for a writer that never comes.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return errno == ENOENT ? Status::Ok() : Status::Error(std::strerror(errno));
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return Status::Error(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) {
    const char* kind = S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket" : "a device";
    return Status::Error(std::string("it is ") + kind + ", not a file");
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  *fd = file.Release();
  return Status::Ok();
}

Status ReadWholeFile(const std::string& path, std::string* bytes) {
  int opened = -1;
  Status status = OpenForReading(path, &opened);
  if (status.ok() && opened < 0) status = Status::Error(std::strerror(ENOENT));
  if (!status.ok()) return Status::Error("could not read " + path + ": " + status.message());
  Fd fd(opened);
  struct stat st;
  Buffer read;
  if (::fstat(fd.get(), &st) != 0 || !read.ReadAll(fd.get(), st.st_size)) {
    return Status::Error("could not read " + path + ": " + std::strerror(errno));
  }
  bytes->assign(read.view());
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
