// The one way files that users keep are written: the driver database and its
// update and sorted files, exported lists, LPT1.PRN, the results file and the
// PDF printouts.
//
// ChangeFile(path, change) does, in this order:
//  1. follows symbolic links to the real file (a link to a shared database
//     stays a link, and the shared file is what changes);
//  2. takes an exclusive lock on ".NAME.lock" beside the real file (flock on
//     a file of its own, so the lock stays whatever file the renames put at
//     the path; the holder removes it when it is done, a killed holder
//     leaves it, unlocked, for the next writer to take). Every writer takes
//     this lock or writes nothing: a lock file that cannot be made or opened
//     (a folder at its name, a link, another account's unreadable file, a
//     folder the writer may not write) is "cannot lock PATH: why". The lock
//     is waited for up to kLockWait; then the answer is "PATH is busy:
//     another program is changing it" and nothing is changed;
//  3. reads the file as it is at its path now, under the lock, and hands its
//     bytes to `change`, which applies only the caller's own change to them;
//  4. writes the result to a copy ".NAME.sonobuilder-copy-XXXXXX" beside the
//     real file, fsyncs it and renames it into place. Readers see the old
//     file or the new one, never a part of either; a program killed at any
//     moment leaves one of the two (and the next writer removes the copy it
//     left; nothing else beside the file is ever removed).
// ReplaceFile and ReplaceFileInPieces, which make a file anew from what the
// caller has (a sorted copy, an export, a printout), do the same without the
// fsync: the rename keeps them whole, and what they hold can be made again.
// Changes of the file's own bytes (ChangeFile, AppendToFile) reach the disk
// before the rename, so a stored driver survives a crash.
// On any failure (a refused change, a full disk, a file-size limit, which
// gives "File too large" instead of SIGXFSZ) the copy is removed and the file
// is as it was. A replaced file keeps its mode, owner and group; a new one
// gets 0666 less the umask. A file made read-only is not replaced, by root
// either.
//
// Another account's file (its owner or group, which a copy of ours cannot
// take) is changed where it is instead: the bytes to be overwritten go first
// to a journal ".NAME.sonobuilder-journal" beside it, synced, then the file
// is written; a program killed halfway leaves the journal, and the next
// program that opens the file (writer or reader, OpenForReading) puts the
// old bytes back under the lock. A file in a folder the writer may not
// write is not changed: the lock, the copy and the journal all live there.
//
// Devices, FIFOs and other files that are not regular files are written
// directly, without lock or copy, and "-" means standard output; their
// current bytes are taken as empty.
//
// Another program stores a driver at the real end of SPKRLIB like this:
//
//   Status s = ChangeFile("SPKRLIB", [&](std::string* bytes) {
//     bytes->resize(bytes->size() / kRecordSize * kRecordSize);  // whole records
//     bytes->append(record_bytes, kRecordSize);
//     return Status::Ok();
//   });
//
// and replaces the bytes of record r (from 1), if it is still there:
//
//   Status s = ChangeFile("SPKRLIB", [&](std::string* bytes) {
//     if (bytes->size() < r * kRecordSize) return Status::Error("record r is gone");
//     bytes->replace((r - 1) * kRecordSize, kRecordSize, record_bytes, kRecordSize);
//     return Status::Ok();
//   });
//
// RecordFile (records/driver_record.h) does both for a DriverRecord:
// AppendRecord() and ReplaceRecord().
#ifndef RECORDS_LOCKED_FILE_H_
#define RECORDS_LOCKED_FILE_H_

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/status.h"

namespace sono {

constexpr std::chrono::milliseconds kLockWait{5000};

// For a program whose writers take turns (sonoweb's threads): while it
// lives, the writes of this thread wait for the lock until `deadline`
// instead of kLockWait from their start, and took_lock() tells whether one
// of them got it.
class LockWaitUntil {
 public:
  explicit LockWaitUntil(std::chrono::steady_clock::time_point deadline);
  ~LockWaitUntil();
  LockWaitUntil(const LockWaitUntil&) = delete;
  LockWaitUntil& operator=(const LockWaitUntil&) = delete;
  bool took_lock() const { return took_lock_; }

 private:
  LockWaitUntil* outer_;
  std::chrono::steady_clock::time_point deadline_;
  bool took_lock_ = false;
  friend class WriteLock;
};

// Changes the file's current bytes into the new ones; an error leaves the
// file unchanged and is returned by ChangeFile as it is.
using FileChange = std::function<Status(std::string* bytes)>;

Status ChangeFile(const std::string& path, const FileChange& change);

// The same without copying: the change sees the current bytes and gives the
// new file as pieces written one after the other, each of which may point
// into the current bytes (valid during the call only) or into the caller's
// own memory.
using PieceChange = std::function<Status(std::string_view current, std::vector<std::string_view>* pieces)>;
Status ChangeFileInPieces(const std::string& path, const PieceChange& change);

// The whole file replaced by `bytes` (an export, a printout file).
Status ReplaceFile(const std::string& path, std::string_view bytes);
Status ReplaceFileInPieces(const std::string& path, const std::vector<std::string_view>& pieces);

// `bytes` added at the real end of the file (a printout on LPT1.PRN).
Status AppendToFile(const std::string& path, std::string_view bytes);

// A file users keep, opened for reading (*fd, or -1 when there is no such
// file). A change made in place that its program did not finish (it was
// killed) is rolled back first, under the lock; a FIFO, device or folder is
// refused, not waited on or read as endless. An error is the reason alone
// ("it is a FIFO, not a file"), for a message that names the file.
Status OpenForReading(const std::string& path, int* fd);

// The whole file as it is at its path now, opened as OpenForReading does;
// an error names it.
Status ReadWholeFile(const std::string& path, std::string* bytes);

// The reason alone of a failed write of `path` ("No space left on device"),
// for a message that names the file its own way; other messages as they are.
std::string WriteFailureReason(const Status& status, const std::string& path);

// The file that a write to `path` changes: symbolic links followed, also a
// link whose target does not exist yet.
std::string RealFilePath(const std::string& path);

// The lock file of `path`: ".NAME.lock" beside the real file.
std::string LockFilePath(const std::string& path);

// Makes an over-limit write fail with EFBIG ("File too large") instead of
// ending the program with SIGXFSZ. ChangeFile does it itself; programs call
// it first thing so that no other write of theirs is killed either.
void IgnoreFileSizeSignal();

}  // namespace sono

#endif  // RECORDS_LOCKED_FILE_H_
