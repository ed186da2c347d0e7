#include "spkrtool/find.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/driver_values.h"
#include "records/code_page.h"
#include "records/locked_file.h"

namespace sono {

namespace {

std::string Trimmed(const DriverRecord& record, TextField field) {
  std::string text = record.Text(field);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One entry of the table: its UTF-8 text and the columns it takes.
struct Cell {
  std::string text;
  size_t columns = 0;
};

Cell Plain(std::string text) {
  const size_t columns = text.size();
  return {std::move(text), columns};
}

// Each byte of a record text as the terminal shows it: one character, one
// column, control bytes and bytes above 127 included.
Cell ConsoleText(std::string_view bytes) {
  Cell cell;
  for (char byte : bytes) {
    const auto ch = static_cast<uint8_t>(byte);
    const char32_t u = ch >= 0x20 && ch < 0x7F ? char32_t{ch} : ConsoleCharToUnicode(ch);
    AppendUtf8(u, cell.text);
    ++cell.columns;
  }
  return cell;
}

Cell Fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return Plain(buf);
}

// The Qts as the record display shows it; a record that holds Qes and Qms
// instead has it from them, as loading completes it.
double ShownQts(const DriverRecord& r) {
  const double qts = r.Number(NumberField::kQts);
  const double qes = r.Number(NumberField::kQes);
  const double qms = r.Number(NumberField::kQms);
  if (qts == 0 && qes != 0 && qms != 0 && qes + qms != 0) return qes * qms / (qes + qms);
  return qts;
}

constexpr size_t kColumns = 7;
using Row = std::array<Cell, kColumns>;
// Maker and model are left-aligned, the rest right-aligned.
constexpr bool kLeft[kColumns] = {false, true, true, false, false, false, false};

}  // namespace

std::vector<FoundDriver> FindDrivers(std::string_view bytes, const DriverQuery& query) {
  std::vector<FoundDriver> found;
  const size_t count = bytes.size() / kRecordSize;
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < count; ++i, at += kRecordSize) {
    if (!query.Matches(at)) continue;
    std::array<uint8_t, kRecordSize> record;
    std::copy(at, at + kRecordSize, record.begin());
    found.push_back({i + 1, DriverRecord(record)});
  }
  return found;
}

std::string FoundDriversTable(const std::vector<FoundDriver>& found) {
  std::vector<Row> rows;
  std::vector<std::string> notes(1);
  rows.push_back({Plain("Record"), Plain("Maker"), Plain("Model"), Plain("Fs (Hz)"), Plain("Qts"),
                  Plain("Vas (ft^3)"), Plain("Xmax (in)")});
  for (const FoundDriver& f : found) {
    const DriverRecord& r = f.record;
    const std::optional<std::string> unusable = UnusableRecordReason(r);
    notes.push_back(unusable ? "  not usable: " + *unusable : "");
    rows.push_back({Plain(std::to_string(f.number)), ConsoleText(Trimmed(r, TextField::kManufacturer)),
                    ConsoleText(Trimmed(r, TextField::kModelNumber)), Fixed(r.Number(NumberField::kFs), 2),
                    Fixed(ShownQts(r), 3), Fixed(r.Number(NumberField::kVasFt3), 3),
                    Fixed(r.Number(NumberField::kXmaxIn), 3)});
  }
  std::array<size_t, kColumns> width{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].columns);
  }
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    std::string line;
    for (size_t c = 0; c < kColumns; ++c) {
      const std::string pad(width[c] - row[c].columns, ' ');
      if (c > 0) line += "  ";
      line += kLeft[c] ? row[c].text + pad : pad + row[c].text;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + notes[i] + "\n";
  }
  return out;
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

Status MappedFile::Open(const std::string& path) {
  // Opened as every reader opens a file users keep: a change in place that
  // was not finished is rolled back first. Such changes never shorten the
  // file, so the mapping stays whole while it lives.
  int opened = -1;
  Status status = OpenForReading(path, &opened);
  if (status.ok() && opened < 0) status = Status::Error(std::strerror(ENOENT));
  if (!status.ok()) return Status::Error("cannot read " + path + ": " + status.message());
  struct stat st;
  if (::fstat(opened, &st) != 0) {
    const int error = errno;
    ::close(opened);
    return Status::Error("cannot read " + path + ": " + std::strerror(error));
  }
  size_ = static_cast<size_t>(st.st_size);
  if (size_ > 0) {
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, opened, 0);
    if (data_ == MAP_FAILED) {
      const int error = errno;
      data_ = nullptr;
      size_ = 0;
      ::close(opened);
      return Status::Error("cannot read " + path + ": " + std::strerror(error));
    }
  }
  ::close(opened);
  return Status::Ok();
}

}  // namespace sono
