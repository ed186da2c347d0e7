#include "spkrtool/driver_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "spkrtool/convert.h"
#include "spkrtool/csv.h"
#include "spkrtool/units.h"

namespace sono {

namespace {

constexpr char kLineBreakByte = '\xA4';

struct NumberKey {
  const char* name;
  NumberField field;
  Conversion conversion;
  bool q_value;  // may be missing or empty: 0, unknown
};

// Key order of the WDR files written.
constexpr NumberKey kWdrNumbers[] = {
    {"Fs", NumberField::kFs, Conversion::kNone, false},
    {"Qes", NumberField::kQes, Conversion::kNone, true},
    {"Qms", NumberField::kQms, Conversion::kNone, true},
    {"Qts", NumberField::kQts, Conversion::kNone, true},
    {"Re", NumberField::kRe, Conversion::kNone, false},
    {"Xmax", NumberField::kXmaxIn, Conversion::kMetres, false},
    {"Vas", NumberField::kVasFt3, Conversion::kCubicMetres, false},
    {"Sd", NumberField::kPistonDiameterIn, Conversion::kSquareMetres, false},
    {"Pe", NumberField::kPowerRating, Conversion::kNone, false},
};

// Column order of the TSV lists written (after Manufacturer and Model).
constexpr NumberKey kTsvNumbers[] = {
    {"fs", NumberField::kFs, Conversion::kNone, false},
    {"Qms", NumberField::kQms, Conversion::kNone, true},
    {"Qes", NumberField::kQes, Conversion::kNone, true},
    {"Qts", NumberField::kQts, Conversion::kNone, true},
    {"Re", NumberField::kRe, Conversion::kNone, false},
    {"Vas[l]", NumberField::kVasFt3, Conversion::kLitres, false},
    {"Sd[cm2]", NumberField::kPistonDiameterIn, Conversion::kSquareCm, false},
    {"Pmax[W]", NumberField::kPowerRating, Conversion::kNone, false},
    {"Xmax[mm]", NumberField::kXmaxIn, Conversion::kMillimetres, false},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r") - b + 1));
}

std::string RecordText(const DriverRecord& r, TextField f) {
  std::string t = r.Text(f);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

DriverRecord NewRecord() {
  DriverRecord record;
  for (const auto& [field, value] : kNewRecordAlignment) (void)record.SetNumber(field, value);
  return record;
}

// A name that must fit its field: refused when longer, so that two drivers
// do not end up with the same cut name.
Status SetName(DriverRecord* record, TextField field, const std::string& text, const std::string& where) {
  const size_t width = Span(field).width;
  if (text.size() > width) {
    return Status::Error(where + "\"" + text + "\" has " + std::to_string(text.size()) +
                         " characters; the record holds " + std::to_string(width));
  }
  record->SetText(field, text);
  return Status::Ok();
}

// One number into the record; `where` starts the message.
Status SetValue(DriverRecord* record, const NumberKey& key, const std::string& text, const std::string& where) {
  if (text.empty() && key.q_value) return record->SetNumber(key.field, 0);
  const std::optional<double> d = ParseDecimalNumber(text);
  if (!d) return Status::Error(where + (text.empty() ? "empty; a number is needed" : "\"" + text + "\" is not a number"));
  const std::optional<float> value = ToRecordUnit(key.conversion, *d);
  if (!value) return Status::Error(where + "\"" + text + "\" cannot be stored in the driver file");
  return record->SetNumber(key.field, *value);
}

}  // namespace

Status RecordFromWdr(std::string_view text, DriverRecord* out) {
  std::map<std::string, std::string> keys;  // lower-case key -> value
  bool in_driver = false, seen_driver = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      in_driver = Lower(line) == "[driver]";
      seen_driver = seen_driver || in_driver;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_driver || eq == std::string::npos) continue;
    keys.emplace(Lower(Trimmed(line.substr(0, eq))), Trimmed(line.substr(eq + 1)));
  }
  if (!seen_driver) return Status::Error("no [Driver] section");
  auto find = [&keys](const char* key) -> const std::string* {
    auto it = keys.find(Lower(key));
    return it == keys.end() ? nullptr : &it->second;
  };

  DriverRecord record = NewRecord();
  const std::string* maker = find("Brand");
  if (!maker) maker = find("Manufacturer");
  if (!maker) return Status::Error("key Brand (or Manufacturer) is missing");
  if (Status s = SetName(&record, TextField::kManufacturer, SymbolsAsControlBytes(*maker), "key Brand: "); !s.ok()) {
    return s;
  }
  const std::string* model = find("Model");
  if (!model) return Status::Error("key Model is missing");
  if (Status s = SetName(&record, TextField::kModelNumber, SymbolsAsControlBytes(*model), "key Model: "); !s.ok()) {
    return s;
  }
  if (const std::string* comment = find("Comment")) {
    std::string c = SymbolsAsControlBytes(*comment);
    std::replace(c.begin(), c.end(), kLineBreakByte, '\n');
    record.SetText(TextField::kComment, c);  // a free comment is cut to its 40 bytes
  }
  for (const NumberKey& key : kWdrNumbers) {
    const std::string* value = find(key.name);
    if (!value && !key.q_value) return Status::Error(std::string("key ") + key.name + " is missing");
    if (Status s = SetValue(&record, key, value ? *value : "", std::string("key ") + key.name + ": "); !s.ok()) {
      return s;
    }
  }
  const bool qts_known = record.Number(NumberField::kQts) != 0;
  const bool qes_qms_known = record.Number(NumberField::kQes) != 0 && record.Number(NumberField::kQms) != 0;
  if (!qts_known && !qes_qms_known) return Status::Error("key Qts is missing (or Qes and Qms)");
  *out = record;
  return Status::Ok();
}

std::string WdrFromRecord(const DriverRecord& record) {
  // Control bytes as the record's symbols of them, as CSV and TSV have them:
  // neither the INI lines nor a terminal showing the file take them as
  // commands. A comment's line breaks keep the byte of their own.
  std::string comment;
  for (char byte : RecordText(record, TextField::kComment)) {
    comment += byte == '\n' ? std::string(1, kLineBreakByte) : ControlBytesAsSymbols(std::string_view(&byte, 1));
  }
  std::string out = "[Driver]\r\n";
  out += "Brand=" + ControlBytesAsSymbols(RecordText(record, TextField::kManufacturer)) + "\r\n";
  out += "Model=" + ControlBytesAsSymbols(RecordText(record, TextField::kModelNumber)) + "\r\n";
  out += "Comment=" + comment + "\r\n";
  for (const NumberKey& key : kWdrNumbers) {
    out += std::string(key.name) + "=" + FromRecordUnit(key.conversion, record.Number(key.field)) + "\r\n";
  }
  return out;
}

Status RecordsFromTsv(std::string_view text, std::vector<DriverRecord>* out) {
  out->clear();
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;
  int line = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(at, end - at);
    at = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (Trimmed(l).empty()) continue;
    std::vector<std::string> fields;
    size_t f = 0;
    for (;;) {
      const size_t tab = l.find('\t', f);
      fields.push_back(Trimmed(l.substr(f, tab == std::string_view::npos ? std::string_view::npos : tab - f)));
      if (tab == std::string_view::npos) break;
      f = tab + 1;
    }
    rows.push_back(std::move(fields));
    lines.push_back(line);
  }
  if (rows.empty()) return Status::Error("line 1: no header row naming the columns");
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < rows[0].size(); ++i) index.emplace(Lower(rows[0][i]), i);
  const std::string at_header = "line " + std::to_string(lines[0]) + ": ";
  auto column = [&](const char* name, size_t* i) {
    auto it = index.find(Lower(name));
    if (it == index.end()) return Status::Error(at_header + "no column " + name);
    *i = it->second;
    return Status::Ok();
  };
  size_t maker_col = 0, model_col = 0;
  if (Status s = column("Manufacturer", &maker_col); !s.ok()) return s;
  if (Status s = column("Model", &model_col); !s.ok()) return s;
  std::vector<size_t> number_cols;
  for (const NumberKey& key : kTsvNumbers) {
    size_t i = 0;
    if (Status s = column(key.name, &i); !s.ok()) return s;
    number_cols.push_back(i);
  }
  if (rows.size() - 1 > kMaxCsvDrivers) {
    return Status::Error("line " + std::to_string(lines[kMaxCsvDrivers + 1]) + ": more than " +
                         std::to_string(kMaxCsvDrivers) + " drivers");
  }
  std::vector<DriverRecord> records;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& fields = rows[r];
    const std::string where = "line " + std::to_string(lines[r]) + ", column ";
    auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    DriverRecord record = NewRecord();
    if (Status s = SetName(&record, TextField::kManufacturer, RecordTextOfCell(field(maker_col)),
                           where + "Manufacturer: ");
        !s.ok()) {
      return s;
    }
    if (Status s = SetName(&record, TextField::kModelNumber, RecordTextOfCell(field(model_col)), where + "Model: ");
        !s.ok()) {
      return s;
    }
    for (size_t k = 0; k < std::size(kTsvNumbers); ++k) {
      const NumberKey& key = kTsvNumbers[k];
      if (Status s = SetValue(&record, key, field(number_cols[k]), where + key.name + ": "); !s.ok()) return s;
    }
    records.push_back(record);
  }
  *out = std::move(records);
  return Status::Ok();
}

std::string TsvFromRecords(const std::vector<DriverRecord>& records) {
  // Tabs and line ends, which would split the row, are written as their
  // symbols, as every control byte is.
  auto name = [](const DriverRecord& r, TextField f) { return TextCell(RecordText(r, f)); };
  std::string out = "Manufacturer\tModel";
  for (const NumberKey& key : kTsvNumbers) out += std::string("\t") + key.name;
  out += "\n";
  for (const DriverRecord& r : records) {
    out += name(r, TextField::kManufacturer) + "\t" + name(r, TextField::kModelNumber);
    for (const NumberKey& key : kTsvNumbers) out += "\t" + FromRecordUnit(key.conversion, r.Number(key.field));
    out += "\n";
  }
  return out;
}

std::string WdrFileName(const DriverRecord& record, int record_number) {
  std::string name = RecordText(record, TextField::kManufacturer) + " " + RecordText(record, TextField::kModelNumber);
  for (char& c : name) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) || std::strchr(" -_.+()", c);
    if (!keep || c == '\0') c = '_';
  }
  for (size_t dots; (dots = name.find("..")) != std::string::npos;) name.replace(dots, 2, "_");
  name = Trimmed(name);
  while (!name.empty() && name[0] == '.') name[0] = '_';
  if (name.find_first_not_of(" _") == std::string::npos) name = "record " + std::to_string(record_number);
  return name + ".wdr";
}

namespace {

}  // namespace

Status ImportWdrFiles(const std::string& lib_path, const std::vector<std::string>& wdr_paths, size_t* count,
                      size_t* total) {
  std::vector<DriverRecord> added;
  for (const std::string& path : wdr_paths) {
    std::string text;
    if (Status status = ReadFileBytes(path, &text); !status.ok()) return status;
    DriverRecord record;
    if (Status status = RecordFromWdr(text, &record); !status.ok()) {
      return Status::Error(path + ": " + status.message());
    }
    added.push_back(record);
  }
  if (Status status = AddToLibrary(lib_path, added, ImportMode::kAppend, total); !status.ok()) return status;
  *count = added.size();
  return Status::Ok();
}

Status ImportTsvFiles(const std::string& lib_path, const std::vector<std::string>& tsv_paths, size_t* count,
                      size_t* total) {
  std::vector<DriverRecord> added;
  for (const std::string& path : tsv_paths) {
    std::string text;
    if (Status status = ReadFileBytes(path, &text); !status.ok()) return status;
    std::vector<DriverRecord> records;
    if (Status status = RecordsFromTsv(text, &records); !status.ok()) {
      return Status::Error(path + " " + status.message());
    }
    added.insert(added.end(), records.begin(), records.end());
  }
  if (Status status = AddToLibrary(lib_path, added, ImportMode::kAppend, total); !status.ok()) return status;
  *count = added.size();
  return Status::Ok();
}

Status ExportWdrFiles(const std::string& lib_path, const std::string& dir, size_t* count) {
  std::vector<DriverRecord> records;
  if (Status status = ReadLibrary(lib_path, &records); !status.ok()) return status;
  const bool made = ::mkdir(dir.c_str(), 0777) == 0;
  if (!made && errno != EEXIST) {
    return Status::Error("cannot make the folder " + dir + ": " + std::strerror(errno));
  }
  // All the files or none: a failure takes back every file this export
  // wrote, and the folder when this export made it.
  std::vector<std::string> written;
  auto take_back = [&](Status failure) {
    for (const std::string& path : written) ::unlink(path.c_str());
    if (made) ::rmdir(dir.c_str());
    return failure;
  };
  std::set<std::string> used;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string name = WdrFileName(records[i], static_cast<int>(i + 1));
    const std::string stem = name.substr(0, name.size() - 4);
    // A name this export used (also apart on folders that ignore case) or a
    // file already in the folder is passed over: nothing is overwritten. The
    // name is taken by creating the file, so that nobody else takes it.
    int fd = -1;
    for (int n = 2;; ++n) {
      if (!used.count(Lower(name))) {
        fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
      }
      name = stem + " (" + std::to_string(n) + ").wdr";
    }
    if (fd < 0) return take_back(Status::Error("cannot write " + dir + "/" + name + ": " + std::strerror(errno)));
    ::close(fd);
    used.insert(Lower(name));
    written.push_back(dir + "/" + name);
    if (Status status = WriteFileAtomically(dir + "/" + name, WdrFromRecord(records[i])); !status.ok()) {
      return take_back(status);
    }
  }
  *count = records.size();
  return Status::Ok();
}

Status ExportTsvFile(const std::string& lib_path, const std::string& tsv_path, size_t* count) {
  std::vector<DriverRecord> records;
  if (Status status = ReadLibrary(lib_path, &records); !status.ok()) return status;
  if (Status status = WriteFileAtomically(tsv_path, TsvFromRecords(records)); !status.ok()) return status;
  *count = records.size();
  return Status::Ok();
}

}  // namespace sono
