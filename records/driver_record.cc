#include "records/driver_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/code_page.h"
#include "records/locked_file.h"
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

std::string DriverRecord::ShownText(TextField field) const {
  std::string text = Text(field);
  text.erase(text.find_last_not_of(' ') + 1);
  std::string out;
  for (unsigned char c : text) AppendUtf8(ConsoleCharToUnicode(c), out);
  return out;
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

std::optional<std::string> PartialRecordProblem(std::string_view shown_as, uint64_t size) {
  const uint64_t extra = size % kRecordSize;
  if (extra == 0) return std::nullopt;
  return std::string(shown_as) + " ends in a partial record of " + std::to_string(extra) + " bytes";
}

RecordFile::~RecordFile() { Close(); }

Status RecordFile::Open(const std::string& path) {
  Close();
  path_ = path;
  open_ = true;
  Status status = Reopen();
  if (!status.ok()) open_ = false;
  return status;
}

Status RecordFile::Reopen() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // No file yet (fd_ stays -1): no records.
  if (Status status = OpenForReading(path_, &fd_); !status.ok()) {
    return Status::Error("could not open " + path_ + ": " + status.message());
  }
  return Status::Ok();
}

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_ = false;
}

int RecordFile::RecordCount() const {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<int>(st.st_size / static_cast<off_t>(kRecordSize));
}

std::optional<std::string> RecordFile::PartialRecord() const {
  if (fd_ < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return PartialRecordProblem(path_, static_cast<uint64_t>(st.st_size));
}

Status RecordFile::Read(int r, DriverRecord* record) const {
  if (!open_) return Status::Error("the driver file is not open");
  const int count = RecordCount();
  if (r < 1 || r > count) {
    return Status::Error("record " + std::to_string(r) + " is not in " + path_ + ", which holds " +
                         std::to_string(count) + " records");
  }
  std::array<uint8_t, kRecordSize> bytes;
  const ssize_t n = ::pread(fd_, bytes.data(), kRecordSize, static_cast<off_t>(r - 1) * kRecordSize);
  if (n < 0) return Status::Error(SystemError("could not read record " + std::to_string(r) + " of " + path_));
  if (static_cast<size_t>(n) != kRecordSize) {
    return Status::Error("record " + std::to_string(r) + " of " + path_ + " is incomplete");
  }
  *record = DriverRecord(bytes);
  return Status::Ok();
}

Status RecordFile::ReadAll(std::vector<DriverRecord>* records) const {
  if (!open_) return Status::Error("the driver file is not open");
  std::vector<uint8_t> bytes(static_cast<size_t>(RecordCount()) * kRecordSize);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) return Status::Error(SystemError("could not read " + path_));
    if (n == 0) return Status::Error(path_ + " ended while it was read");
    done += static_cast<size_t>(n);
  }
  records->clear();
  records->reserve(bytes.size() / kRecordSize);
  std::array<uint8_t, kRecordSize> record;
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), kRecordSize, record.begin());
    records->emplace_back(record);
  }
  return Status::Ok();
}

Status RecordFile::Append(const DriverRecord& record, int* stored_as, int max_records) {
  if (!open_) return Status::Error("the driver file is not open");
  int number = 0;
  Status status = ChangeFile(path_, [&](std::string* bytes) {
    const size_t count = bytes->size() / kRecordSize;
    if (count >= static_cast<size_t>(max_records)) {
      return Status::Error(path_ + " is full: it holds " + std::to_string(count) + " records");
    }
    bytes->resize(count * kRecordSize);
    bytes->append(reinterpret_cast<const char*>(record.bytes().data()), kRecordSize);
    number = static_cast<int>(count + 1);
    return Status::Ok();
  });
  if (!status.ok()) return status;
  *stored_as = number;
  return Reopen();
}

Status RecordFile::Replace(int r, const DriverRecord& record) {
  return Update(r, [&](DriverRecord* current) {
    *current = record;
    return Status::Ok();
  });
}

Status RecordFile::Update(int r, const std::function<Status(DriverRecord*)>& change, DriverRecord* result) {
  if (!open_) return Status::Error("the driver file is not open");
  DriverRecord changed;
  Status status = ChangeFile(path_, [&](std::string* bytes) {
    const size_t count = bytes->size() / kRecordSize;
    if (r < 1 || static_cast<size_t>(r) > count) {
      return Status::Error("could not write record " + std::to_string(r) + " of " + path_ + ": it holds " +
                           std::to_string(count) + " records now");
    }
    uint8_t* at = reinterpret_cast<uint8_t*>(bytes->data()) + static_cast<size_t>(r - 1) * kRecordSize;
    std::copy(at, at + kRecordSize, changed.mutable_bytes().begin());
    if (Status refused = change(&changed); !refused.ok()) return refused;
    std::copy(changed.bytes().begin(), changed.bytes().end(), at);
    return Status::Ok();
  });
  if (!status.ok()) return status;
  if (result) *result = changed;
  return Reopen();
}

}  // namespace sono
