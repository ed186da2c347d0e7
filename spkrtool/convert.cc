#include "spkrtool/convert.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>

#include "model/units.h"
#include "records/locked_file.h"
#include "spkrtool/csv.h"

namespace sono {

namespace {

enum class Unit { kAsStored, kLitres, kMillimetres, kSquareCm };

struct Column {
  const char* name;
  Unit unit;
};

// One number field of the record and the columns it may come from.
struct Quantity {
  NumberField field;
  std::vector<Column> columns;  // the first is the record-units column
  bool required;                // otherwise `absent` is stored
  float absent;
  bool empty_is_zero;           // Q values: empty means unknown, stored as 0
};

const std::vector<Quantity>& Quantities() {
  static const std::vector<Quantity> kQuantities = {
      {NumberField::kFs, {{"fs_hz", Unit::kAsStored}}, true, 0, false},
      {NumberField::kVasFt3, {{"vas_ft3", Unit::kAsStored}, {"vas_l", Unit::kLitres}}, true, 0, false},
      {NumberField::kQes, {{"qes", Unit::kAsStored}}, true, 0, true},
      {NumberField::kQms, {{"qms", Unit::kAsStored}}, true, 0, true},
      {NumberField::kQts, {{"qts", Unit::kAsStored}}, true, 0, true},
      {NumberField::kRe, {{"re_ohm", Unit::kAsStored}}, true, 0, false},
      {NumberField::kXmaxIn, {{"xmax_in", Unit::kAsStored}, {"xmax_mm", Unit::kMillimetres}}, true, 0, false},
      {NumberField::kPistonDiameterIn,
       {{"piston_diameter_in", Unit::kAsStored}, {"sd_cm2", Unit::kSquareCm}},
       true, 0, false},
      {NumberField::kPowerRating, {{"power_w", Unit::kAsStored}}, true, 0, false},
      // The alignment of a newly stored driver when the columns are missing.
      {NumberField::kVb, {{"vb_ft3", Unit::kAsStored}}, false, NewRecordValue(NumberField::kVb), false},
      {NumberField::kFb, {{"fb_hz", Unit::kAsStored}}, false, NewRecordValue(NumberField::kFb), false},
      {NumberField::kSystemOrder, {{"system_order", Unit::kAsStored}}, false, NewRecordValue(NumberField::kSystemOrder), false},
      {NumberField::kEqFrequency, {{"eq_frequency_hz", Unit::kAsStored}}, false, NewRecordValue(NumberField::kEqFrequency), false},
      {NumberField::kEqDamping, {{"eq_damping", Unit::kAsStored}}, false, NewRecordValue(NumberField::kEqDamping), false},
  };
  return kQuantities;
}

struct TextColumn {
  TextField field;
  const char* name;
  bool required;
};
constexpr TextColumn kTexts[] = {
    {TextField::kManufacturer, "manufacturer", true},
    {TextField::kModelNumber, "model", true},
    {TextField::kComment, "comment", false},
};

struct SpareColumn {
  FieldSpan span;
  const char* name;
};
constexpr SpareColumn kSpares[] = {{kSpareA, "spare_a"}, {kSpareB, "spare_b"}};

// The export header, in the order the fields are written.
const std::vector<std::string>& ExportHeader() {
  static const std::vector<std::string> kHeader = {
      "manufacturer", "model",    "fs_hz",   "vas_ft3",      "qes",
      "qms",          "qts",      "re_ohm",  "xmax_in",      "piston_diameter_in",
      "power_w",      "comment",  "vb_ft3",  "fb_hz",        "system_order",
      "eq_frequency_hz", "eq_damping", "spare_a", "spare_b",
  };
  return kHeader;
}

std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string TrimBlanks(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

std::string Where(int line, const std::string& column) {
  return "line " + std::to_string(line) + ", field " + column + ": ";
}

// A plain decimal number: sign, digits, point, exponent. No hexadecimal,
// no "inf" or "nan", nothing after it.
std::optional<double> ParseDecimal(const std::string& text, float* as_float) {
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
  *as_float = std::strtof(text.c_str(), nullptr);  // exact for values written by export
  return d;
}

// The column index of each known name in the header; an error for a name
// given twice.
Status ReadHeader(const CsvRow& header, std::map<std::string, size_t>* index) {
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string name = Lower(header.fields[i]);
    if (name.empty()) continue;
    if (!index->emplace(name, i).second) {
      return Status::Error("line " + std::to_string(header.line) + ": the column " + name + " appears twice");
    }
  }
  return Status::Ok();
}

// The end of every refusal of too many drivers.
std::string BeyondTheMainProgram() {
  return " drivers; the main program reaches records 1 to " + std::to_string(kMaxCsvDrivers) + " only";
}

}  // namespace

std::string ExactNumber(float value) {
  char buf[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) break;
  }
  return buf;
}

Status RecordsFromCsv(std::string_view csv, std::vector<DriverRecord>* out, size_t room, const std::string& full) {
  out->clear();
  std::vector<CsvRow> rows;
  // The header, the rows there is room for, and one more to tell that the
  // file holds too many.
  if (Status status = ParseCsv(csv, &rows, room + 2); !status.ok()) return status;
  if (rows.empty()) return Status::Error("line 1: no header line naming the columns");
  const CsvRow& header = rows[0];
  std::map<std::string, size_t> index;
  if (Status status = ReadHeader(header, &index); !status.ok()) return status;
  const std::string at_header = "line " + std::to_string(header.line) + ": ";

  // Where each field comes from.
  struct Source {
    const Quantity* quantity;
    const Column* column;  // nullptr: not in the file
    size_t index;
  };
  std::vector<Source> sources;
  for (const Quantity& q : Quantities()) {
    Source source{&q, nullptr, 0};
    for (const Column& c : q.columns) {
      auto it = index.find(c.name);
      if (it == index.end()) continue;
      if (source.column) {
        return Status::Error(at_header + "the columns " + source.column->name + " and " + c.name +
                             " give the same value; keep one of them");
      }
      source = {&q, &c, it->second};
    }
    if (!source.column && q.required) {
      std::string names = q.columns[0].name;
      for (size_t i = 1; i < q.columns.size(); ++i) names += std::string(" or ") + q.columns[i].name;
      return Status::Error(at_header + "no column " + names);
    }
    sources.push_back(source);
  }
  for (const TextColumn& t : kTexts) {
    if (t.required && !index.count(t.name)) return Status::Error(at_header + "no column " + t.name);
  }

  if (rows.size() - 1 > room) {
    const std::string reason =
        !full.empty() ? full : "more than " + std::to_string(kMaxCsvDrivers) + BeyondTheMainProgram();
    return Status::Error("line " + std::to_string(rows[room + 1].line) + ": " + reason);
  }

  std::vector<DriverRecord> records;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.fields.size() != header.fields.size()) {
      return Status::Error("line " + std::to_string(row.line) + ": " + std::to_string(row.fields.size()) +
                           " fields, but the header names " + std::to_string(header.fields.size()));
    }
    DriverRecord record;  // blanks: the spare fields stay blank unless given
    for (const TextColumn& t : kTexts) {
      auto it = index.find(t.name);
      if (it == index.end()) continue;
      const std::string text = RecordTextOfCell(row.fields[it->second]);
      const size_t width = Span(t.field).width;
      if (text.size() > width) {
        return Status::Error(Where(row.line, t.name) + "\"" + text + "\" has " + std::to_string(text.size()) +
                             " characters; the record holds " + std::to_string(width));
      }
      record.SetText(t.field, text);
    }
    for (const Source& s : sources) {
      float value = s.quantity->absent;
      if (s.column) {
        const std::string text = TrimBlanks(row.fields[s.index]);
        float as_float = 0;
        std::optional<double> d;
        if (text.empty() && s.quantity->empty_is_zero) {
          d = 0;
        } else if (text.empty()) {
          return Status::Error(Where(row.line, s.column->name) + "empty; a number is needed");
        } else if (!(d = ParseDecimal(text, &as_float))) {
          return Status::Error(Where(row.line, s.column->name) + "\"" + text + "\" is not a number");
        }
        switch (s.column->unit) {
          case Unit::kAsStored:
            value = text.empty() ? 0.0f : as_float;
            break;
          case Unit::kLitres:
            value = static_cast<float>(*d / kLitresPerFt3);
            break;
          case Unit::kMillimetres:
            value = static_cast<float>(*d / kMmPerIn);
            break;
          case Unit::kSquareCm:
            if (*d < 0) return Status::Error(Where(row.line, s.column->name) + "an area cannot be negative");
            value = static_cast<float>(2 * std::sqrt(*d / 6.4516 / std::numbers::pi));
            break;
        }
        if (!record.SetNumber(s.quantity->field, value).ok()) {
          return Status::Error(Where(row.line, s.column->name) + "\"" + text +
                               "\" is too large or too small for the driver file");
        }
      } else if (!record.SetNumber(s.quantity->field, value).ok()) {
        return Status::Error("default value not storable");  // never: the defaults are small numbers
      }
    }
    for (const SpareColumn& sp : kSpares) {
      auto it = index.find(sp.name);
      if (it == index.end()) continue;
      const std::string hex = TrimBlanks(row.fields[it->second]);
      if (hex.empty()) continue;
      if (hex.size() != 2 * sp.span.width || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return Status::Error(Where(row.line, sp.name) + "\"" + hex + "\" is not " +
                             std::to_string(2 * sp.span.width) + " hexadecimal digits");
      }
      for (size_t i = 0; i < sp.span.width; ++i) {
        record.mutable_bytes()[sp.span.offset + i] =
            static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
      }
    }
    records.push_back(record);
  }
  *out = std::move(records);
  return Status::Ok();
}

std::string CsvFromRecords(const std::vector<DriverRecord>& records) {
  std::string out = CsvLine(ExportHeader());
  auto text = [](const DriverRecord& r, TextField f) {
    std::string t = r.Text(f);
    t.erase(t.find_last_not_of(' ') + 1);  // the record's blank fill
    return TextCell(t);
  };
  auto number = [](const DriverRecord& r, NumberField f) { return ExactNumber(r.Number(f)); };
  auto spare = [](const DriverRecord& r, FieldSpan span) {
    const uint8_t* b = r.bytes().data() + span.offset;
    if (std::all_of(b, b + span.width, [](uint8_t c) { return c == ' '; })) return std::string();
    std::string hex;
    char buf[3];
    for (size_t i = 0; i < span.width; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", b[i]);
      hex += buf;
    }
    return hex;
  };
  for (const DriverRecord& r : records) {
    out += CsvLine({
        text(r, TextField::kManufacturer), text(r, TextField::kModelNumber), number(r, NumberField::kFs),
        number(r, NumberField::kVasFt3), number(r, NumberField::kQes), number(r, NumberField::kQms),
        number(r, NumberField::kQts), number(r, NumberField::kRe), number(r, NumberField::kXmaxIn),
        number(r, NumberField::kPistonDiameterIn), number(r, NumberField::kPowerRating),
        text(r, TextField::kComment), number(r, NumberField::kVb), number(r, NumberField::kFb),
        number(r, NumberField::kSystemOrder), number(r, NumberField::kEqFrequency),
        number(r, NumberField::kEqDamping), spare(r, kSpareA), spare(r, kSpareB),
    });
  }
  return out;
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes) { return ReplaceFile(path, bytes); }

Status ReadFileBytes(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return Status::Error("cannot read " + path);
  *out = s.str();
  return Status::Ok();
}

Status ReadLibrary(const std::string& lib_path, std::vector<DriverRecord>* records) {
  records->clear();
  std::string bytes;
  if (Status status = ReadWholeFile(lib_path, &bytes); !status.ok()) {
    return Status::Error("cannot read " + status.message().substr(std::string_view("could not read ").size()));
  }
  if (std::optional<std::string> partial = PartialRecordProblem(lib_path, bytes.size())) {
    return Status::Error(*partial);
  }
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    std::array<uint8_t, kRecordSize> r;
    std::memcpy(r.data(), bytes.data() + at, kRecordSize);
    records->emplace_back(r);
  }
  return Status::Ok();
}

Status AddToLibrary(const std::string& lib_path, const std::vector<DriverRecord>& records, ImportMode mode,
                    size_t* total) {
  size_t held = 0;
  Status status = ChangeFile(lib_path, [&](std::string* bytes) {
    if (mode == ImportMode::kReplace) bytes->clear();
    if (std::optional<std::string> partial = PartialRecordProblem(lib_path, bytes->size())) {
      return Status::Error(*partial);
    }
    const size_t count = bytes->size() / kRecordSize;
    if (count + records.size() > kMaxCsvDrivers) {
      return Status::Error(lib_path + " would hold " + std::to_string(count + records.size()) +
                           BeyondTheMainProgram());
    }
    bytes->reserve(bytes->size() + records.size() * kRecordSize);
    for (const DriverRecord& r : records) bytes->append(r.bytes().begin(), r.bytes().end());
    held = count + records.size();
    return Status::Ok();
  });
  if (status.ok() && total) *total = held;
  return status;
}

Status ImportCsv(const std::string& csv_path, const std::string& lib_path, size_t* count, ImportMode mode,
                 size_t* total) {
  return ImportCsv(std::vector<std::string>{csv_path}, lib_path, count, mode, total);
}

Status ImportCsv(const std::vector<std::string>& csv_paths, const std::string& lib_path, size_t* count,
                 ImportMode mode, size_t* total) {
  // The drivers the database holds now, so that a file of too many is
  // refused at its first row too many; the count is checked again under the
  // file's lock when the drivers are added.
  size_t held = 0;
  struct stat st;
  if (mode == ImportMode::kAppend && ::stat(lib_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    held = static_cast<size_t>(st.st_size) / kRecordSize;
  }
  const std::string reaches = BeyondTheMainProgram();
  std::vector<DriverRecord> all;
  for (const std::string& csv_path : csv_paths) {
    std::string csv;
    if (Status status = ReadFileBytes(csv_path, &csv); !status.ok()) return status;
    const size_t taken = held + all.size();
    const size_t room = taken < kMaxCsvDrivers ? kMaxCsvDrivers - taken : 0;
    std::string full;
    if (held > 0) {
      full = "with it " + lib_path + ", which holds " + std::to_string(held) + " drivers, would hold more than " +
             std::to_string(kMaxCsvDrivers) + reaches;
    } else if (!all.empty()) {
      full = "with it the CSV files hold more than " + std::to_string(kMaxCsvDrivers) + reaches;
    }
    std::vector<DriverRecord> records;
    if (Status status = RecordsFromCsv(csv, &records, room, full); !status.ok()) {
      return Status::Error(csv_path + " " + status.message());
    }
    all.insert(all.end(), records.begin(), records.end());
  }
  if (Status status = AddToLibrary(lib_path, all, mode, total); !status.ok()) return status;
  *count = all.size();
  return Status::Ok();
}

Status ExportCsv(const std::string& lib_path, const std::string& csv_path, size_t* count) {
  std::vector<DriverRecord> records;
  if (Status status = ReadLibrary(lib_path, &records); !status.ok()) return status;
  if (Status status = WriteFileAtomically(csv_path, CsvFromRecords(records)); !status.ok()) return status;
  *count = records.size();
  return Status::Ok();
}

}  // namespace sono
