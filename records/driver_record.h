// The driver database file: SPKRLIB, and the update and sorted files of the
// same layout (DATAUP.DAT, SPKRLIB.SRT).
//
// A flat file of 193-byte records, no header. Record r (from 1) occupies
// bytes (r-1)*193 .. r*193-1; the record count is the file length / 193.
//
// Record layout (offset, width):
//    0 20 ModelNumber        text       102 40 Comment           text
//   20 20 Manufacturer       text       142  6 Vb     (ft^3)     number
//   40  6 Fs         (Hz)    number     148  6 Fb     (Hz)       number
//   46  7 VasFt3     (ft^3)  number     154  6 SystemOrder       number
//   53  7 Qes                number     160  6 EqFrequency (Hz)  number
//   60  7 Qms                number     166  6 EqDamping         number
//   67  7 PowerRating (W)    number     172  6 SpareA            bytes
//   74  7 Re         (ohms)  number     178 15 SpareB            bytes
//   81  7 XmaxIn     (in)    number
//   88  7 PistonDiameterIn   number
//   95  7 Qts                number
// Text: 8-bit characters, left-justified, blank-filled, no terminator; read
// at full width. Number: a 4-byte MBF single (common/mbf.h) in the first 4
// bytes, blanks after it; the trailing bytes are ignored when reading.
// Fields 13-17 hold the alignment saved for the driver; the spare fields are
// never set and keep whatever bytes they hold.
#ifndef RECORDS_DRIVER_RECORD_H_
#define RECORDS_DRIVER_RECORD_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/status.h"

namespace sono {

constexpr size_t kRecordSize = 193;

enum class TextField { kModelNumber, kManufacturer, kComment };
enum class NumberField {
  kFs, kVasFt3, kQes, kQms, kPowerRating, kRe, kXmaxIn, kPistonDiameterIn, kQts,
  kVb, kFb, kSystemOrder, kEqFrequency, kEqDamping,
};

struct FieldSpan {
  size_t offset;
  size_t width;
};
FieldSpan Span(TextField field);
FieldSpan Span(NumberField field);
constexpr FieldSpan kSpareA{172, 6};

// The alignment a newly stored driver starts with, whichever program stores
// it: 1 ft^3, 20 Hz, order 4, equalizer at 20 Hz, D factor 0.
struct FieldValue {
  NumberField field;
  float value;
};
constexpr FieldValue kNewRecordAlignment[] = {
    {NumberField::kVb, 1}, {NumberField::kFb, 20}, {NumberField::kSystemOrder, 4},
    {NumberField::kEqFrequency, 20}, {NumberField::kEqDamping, 0},
};
// The value kNewRecordAlignment gives `field`; 0 for the driver's fields.
constexpr float NewRecordValue(NumberField field) {
  for (const FieldValue& v : kNewRecordAlignment) {
    if (v.field == field) return v.value;
  }
  return 0;
}
constexpr FieldSpan kSpareB{178, 15};

class DriverRecord {
 public:
  // A record of blanks: empty texts, every number field "    " (reads as 0
  // only after it is set; see Number()).
  DriverRecord() { bytes_.fill(' '); }
  explicit DriverRecord(const std::array<uint8_t, kRecordSize>& bytes) : bytes_(bytes) {}

  // Full field width, trailing blanks included.
  std::string Text(TextField field) const;
  // The text as sonomain shows it, in UTF-8: without its blank fill, each
  // byte the character of code page 437 (code_page.h) it is in the record.
  std::string ShownText(TextField field) const;
  // Cut to the field width or blank-filled up to it.
  void SetText(TextField field, std::string_view text);

  float Number(NumberField field) const;
  // The 4 MBF bytes and blanks after them. Refused (record unchanged) for a
  // value MBF cannot hold.
  Status SetNumber(NumberField field, float value);

  // "DELETE" in the first six bytes of ModelNumber or Manufacturer.
  bool IsDeleted() const;

  const std::array<uint8_t, kRecordSize>& bytes() const { return bytes_; }
  std::array<uint8_t, kRecordSize>& mutable_bytes() { return bytes_; }

 private:
  std::array<uint8_t, kRecordSize> bytes_;
};

// A record file opened for reading, and changed through the safe write path
// (records/locked_file.h). A missing file has 0 records and is created by the
// first append; a trailing partial record is not counted and is replaced by
// the next record appended.
//
// Reads see the file as it was at Open() or at this object's last change.
// A change takes the file's lock, applies itself to the file as it is at its
// path then (so that what other programs changed meanwhile stays), and
// renames the result into place; afterwards this object reads the new file.
// What every program says of a record file of `size` bytes that is not a
// whole number of records: "SHOWN_AS ends in a partial record of N bytes".
// Nothing for a whole file.
std::optional<std::string> PartialRecordProblem(std::string_view shown_as, uint64_t size);

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  Status Open(const std::string& path);
  void Close();
  bool is_open() const { return open_; }
  const std::string& path() const { return path_; }

  // Whole records in the file as this object sees it.
  int RecordCount() const;
  // PartialRecordProblem() of the file as this object sees it, named by its
  // path.
  std::optional<std::string> PartialRecord() const;
  // Record r, 1 <= r <= RecordCount(); an error names the record otherwise.
  Status Read(int r, DriverRecord* record) const;
  // Every whole record, record r as (*records)[r - 1], in one read.
  Status ReadAll(std::vector<DriverRecord>* records) const;

  // Adds the record after the last whole record the file holds now (other
  // programs may have added some since Open); *stored_as gets its number.
  // Refused when the file already holds max_records records.
  Status Append(const DriverRecord& record, int* stored_as, int max_records = kNoRecordLimit);
  // Replaces the bytes of record r of the file as it is now; every other
  // byte stays. Refused when the file holds no record r.
  Status Replace(int r, const DriverRecord& record);
  // Record r as it is in the file now, changed by `change` (a refusal leaves
  // the file as it is) and written back; *result, if given, gets it.
  Status Update(int r, const std::function<Status(DriverRecord*)>& change, DriverRecord* result = nullptr);

  static constexpr int kNoRecordLimit = 1 << 30;

 private:
  Status Reopen();

  std::string path_;
  int fd_ = -1;
  bool open_ = false;
};

}  // namespace sono

#endif  // RECORDS_DRIVER_RECORD_H_
