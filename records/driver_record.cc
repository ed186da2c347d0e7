#include "records/driver_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/mbf.h"

namespace sono {

namespace {

constexpr FieldSpan kTextSpans[] = {{0, 20}, {20, 20}, {102, 40}};
constexpr FieldSpan kNumberSpans[] = {
    {40, 6}, {46, 7}, {53, 7}, {60, 7}, {67, 7}, {74, 7}, {81, 7}, {88, 7}, {95, 7},
    {142, 6}, {148, 6}, {154, 6}, {160, 6}, {166, 6},
};
constexpr char kDeletedMark[] = "DELETE";

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

FieldSpan Span(TextField field) { return kTextSpans[static_cast<int>(field)]; }
FieldSpan Span(NumberField field) { return kNumberSpans[static_cast<int>(field)]; }

std::string DriverRecord::Text(TextField field) const {
  const FieldSpan span = Span(field);
  return std::string(reinterpret_cast<const char*>(bytes_.data() + span.offset), span.width);
}

void DriverRecord::SetText(TextField field, std::string_view text) {
  const FieldSpan span = Span(field);
  const size_t kept = std::min(text.size(), span.width);
  uint8_t* out = bytes_.data() + span.offset;
  std::memcpy(out, text.data(), kept);
  std::memset(out + kept, ' ', span.width - kept);
}

float DriverRecord::Number(NumberField field) const { return DecodeMbf(bytes_.data() + Span(field).offset); }

Status DriverRecord::SetNumber(NumberField field, float value) {
  const std::optional<MbfBytes> mbf = EncodeMbf(value);
  if (!mbf) return Status::Error("the value " + std::to_string(value) + " cannot be stored in a driver record");
  const FieldSpan span = Span(field);
  uint8_t* out = bytes_.data() + span.offset;
  std::memcpy(out, mbf->data(), mbf->size());
  std::memset(out + mbf->size(), ' ', span.width - mbf->size());
  return Status::Ok();
}

bool DriverRecord::IsDeleted() const {
  const size_t n = sizeof(kDeletedMark) - 1;
  for (TextField field : {TextField::kModelNumber, TextField::kManufacturer}) {
    if (std::memcmp(bytes_.data() + Span(field).offset, kDeletedMark, n) == 0) return true;
  }
  return false;
}

RecordFile::~RecordFile() { Close(); }

Status RecordFile::Open(const std::string& path) {
  Close();
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    // No file yet: no records, and the first write creates it.
    open_ = true;
    return Status::Ok();
  }
  // A file we may not change can still be listed; Write() reports why not.
  if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd_ < 0) return Status::Error(SystemError("could not open " + path));
  open_ = true;
  return Status::Ok();
}

void RecordFile::DropChanges() {
  if (copy_fd_ >= 0) {
    ::close(copy_fd_);
    ::unlink(copy_path_.c_str());
  }
  copy_fd_ = -1;
  copy_path_.clear();
  in_changes_ = false;
}

void RecordFile::Close() {
  DropChanges();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_ = false;
}

int RecordFile::RecordCount() const {
  const int fd = current_fd();
  if (fd < 0) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<int>(st.st_size / static_cast<off_t>(kRecordSize));
}

Status RecordFile::Read(int r, DriverRecord* record) const {
  if (!open_) return Status::Error("the driver file is not open");
  const int count = RecordCount();
  if (r < 1 || r > count) {
    return Status::Error("record " + std::to_string(r) + " is not in " + path_ + ", which holds " +
                         std::to_string(count) + " records");
  }
  std::array<uint8_t, kRecordSize> bytes;
  const ssize_t n = ::pread(current_fd(), bytes.data(), kRecordSize, static_cast<off_t>(r - 1) * kRecordSize);
  if (n < 0) return Status::Error(SystemError("could not read record " + std::to_string(r) + " of " + path_));
  if (static_cast<size_t>(n) != kRecordSize) {
    return Status::Error("record " + std::to_string(r) + " of " + path_ + " is incomplete");
  }
  *record = DriverRecord(bytes);
  return Status::Ok();
}

namespace {

// Copies all of `from` into `to`.
bool CopyAll(int from, int to) {
  std::array<char, 65536> buf;
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
}

}  // namespace

Status RecordFile::BeginChanges() {
  if (!open_) return Status::Error("the driver file is not open");
  DropChanges();
  const std::string what = "could not change " + path_;
  if (fd_ >= 0 && (::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    // Opened read-only; ask again so that the message gives the real reason.
    const int rw = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (rw < 0) return Status::Error(SystemError(what));
    ::close(fd_);
    fd_ = rw;
  }
  in_changes_ = true;
  struct stat st;
  mode_t mode = 0666;
  if (fd_ >= 0) {
    if (::fstat(fd_, &st) != 0) return Status::Error(SystemError(what));
    if (!S_ISREG(st.st_mode)) return Status::Ok();  // a device: written in place
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The copy lives beside the file it replaces, so that rename() is one step.
  char* real = fd_ >= 0 ? ::realpath(path_.c_str(), nullptr) : nullptr;
  target_ = real ? real : path_;
  std::free(real);
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = dir + "." + name + ".XXXXXX";
  const int copy = ::mkstemp(pattern.data());
  if (copy < 0) {
    // A folder we may not write: the changes go into the file itself.
    if (fd_ >= 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) return Status::Ok();
    in_changes_ = false;
    return Status::Error(SystemError(what));
  }
  copy_fd_ = copy;
  copy_path_ = pattern;
  if (::fchmod(copy_fd_, mode) != 0 || (fd_ >= 0 && !CopyAll(fd_, copy_fd_))) {
    const Status error = Status::Error(SystemError(what));
    DropChanges();
    return error;
  }
  return Status::Ok();
}

Status RecordFile::CommitChanges() {
  if (!in_changes_) return Status::Ok();
  if (copy_fd_ < 0) {
    in_changes_ = false;
    return Status::Ok();
  }
  const std::string what = "could not write " + path_;
  if (::fsync(copy_fd_) != 0 || ::rename(copy_path_.c_str(), target_.c_str()) != 0) {
    const Status error = Status::Error(SystemError(what));
    DropChanges();
    return error;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = copy_fd_;
  copy_fd_ = -1;
  copy_path_.clear();
  in_changes_ = false;
  return Status::Ok();
}

Status RecordFile::WriteAt(int fd, int r, const DriverRecord& record, const std::string& what) {
  const ssize_t n = ::pwrite(fd, record.bytes().data(), kRecordSize, static_cast<off_t>(r - 1) * kRecordSize);
  if (n < 0) return Status::Error(SystemError(what));
  if (static_cast<size_t>(n) != kRecordSize) {
    return Status::Error(what + ": only " + std::to_string(n) + " of " + std::to_string(kRecordSize) +
                         " bytes were written");
  }
  return Status::Ok();
}

Status RecordFile::Write(int r, const DriverRecord& record) {
  if (!open_) return Status::Error("the driver file is not open");
  const std::string what = "could not write record " + std::to_string(r) + " of " + path_;
  const int count = RecordCount();
  if (r < 1 || r > count + 1) {
    return Status::Error(what + ": it holds " + std::to_string(count) + " records");
  }
  const bool single = !in_changes_;
  if (single) {
    if (Status status = BeginChanges(); !status.ok()) return Status::Error(what + ": " + status.message());
  }
  int fd = current_fd();
  if (fd < 0) {
    // No file, and a folder we may not write: create it in place.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      const Status error = Status::Error(SystemError(what));
      DropChanges();
      return error;
    }
    fd = fd_;
  }
  // A trailing partial record is overwritten by an appended one.
  Status status = WriteAt(fd, r, record, what);
  if (!status.ok()) {
    if (single) DropChanges();
    return status;
  }
  if (single) {
    if (Status commit = CommitChanges(); !commit.ok()) return Status::Error(what + ": " + commit.message());
  }
  return Status::Ok();
}

}  // namespace sono
