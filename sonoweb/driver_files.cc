#include "sonoweb/driver_files.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "model/driver_values.h"
#include "model/simulation.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

// The server's own writers take turns, so that a burst of requests never
// waits out the file lock, which keeps other programs out.
std::mutex write_mutex;

// sonomain reaches records 1 to 998 (999 is its quit answer).
constexpr int kMaxDatabaseDrivers = 998;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

Status OpenExisting(const std::string& database, RecordFile* file) {
  if (!std::filesystem::exists(database)) return Status::Error("the driver database " + database + " does not exist");
  return file->Open(database);
}

}  // namespace

Status SearchDrivers(const std::string& database, const std::string& query, std::vector<NumberedRecord>* found) {
  found->clear();
  if (!std::filesystem::exists(database)) return Status::Ok();
  RecordFile file;
  if (Status status = file.Open(database); !status.ok()) return status;
  std::vector<std::string> words;
  std::istringstream in(Lower(query));
  for (std::string w; in >> w;) words.push_back(w);
  const int count = file.RecordCount();
  for (int r = 1; r <= count; ++r) {
    DriverRecord record;
    if (Status status = file.Read(r, &record); !status.ok()) return status;
    if (record.IsDeleted()) continue;
    const std::string text = Lower(record.Text(TextField::kManufacturer) + " " + record.Text(TextField::kModelNumber));
    bool all = true;
    for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
    if (all) found->push_back({r, record});
  }
  return Status::Ok();
}

Status ReadDriverRecord(const std::string& database, int n, DriverRecord* record, bool* missing) {
  *missing = false;
  RecordFile file;
  if (!std::filesystem::exists(database)) {
    *missing = true;
    return Status::Error("there is no record " + std::to_string(n) + ": the database " + database + " does not exist");
  }
  if (Status status = file.Open(database); !status.ok()) return status;
  const int count = file.RecordCount();
  if (n < 1 || n > count) {
    *missing = true;
    return Status::Error("there is no record " + std::to_string(n) + ": the database holds " +
                         (count == 0 ? std::string("no records") : "records 1 to " + std::to_string(count)));
  }
  return file.Read(n, record);
}

std::optional<RequestError> StoreDriver(const std::string& database, const DriverRequest& in, int* number) {
  if (in.model.empty()) return RequestError{"driver.model", "driver.model is missing (the model number)"};
  if (in.manufacturer.empty()) return RequestError{"driver.manufacturer", "driver.manufacturer is missing"};
  if (in.count != 1) return RequestError{"driver.drivers", "driver.drivers must be 1: a record holds one driver"};
  DriverRecord record;
  record.SetText(TextField::kModelNumber, in.model);
  record.SetText(TextField::kManufacturer, in.manufacturer);
  record.SetText(TextField::kComment, in.comment);
  // Litres as sonomain's store screen takes them.
  auto single = [](std::optional<double> v, float absent) { return v ? static_cast<float>(*v) : absent; };
  const float vas_ft3 = in.vas_l ? single(in.vas_l, 0) * kStoreLitresToFt3 : single(in.vas_ft3, 0);
  const float xmax_in = in.xmax_mm ? single(in.xmax_mm, 0) * kMmToIn : single(in.xmax_in, 0);
  const float qes = single(in.qes, 0), qms = single(in.qms, 0);
  const struct {
    NumberField field;
    float value;
    const char* name;
  } kNumbers[] = {
      {NumberField::kFs, single(in.fs_hz, 0), "driver.fs_hz"},
      {NumberField::kVasFt3, vas_ft3, in.vas_l ? "driver.vas_l" : "driver.vas_ft3"},
      {NumberField::kQes, qes, "driver.qes"},
      {NumberField::kQms, qms, "driver.qms"},
      {NumberField::kPowerRating, single(in.power_w, 75), "driver.power_w"},
      {NumberField::kRe, single(in.re_ohm, 5.5f), "driver.re_ohm"},
      {NumberField::kXmaxIn, xmax_in, in.xmax_mm ? "driver.xmax_mm" : "driver.xmax_in"},
      {NumberField::kPistonDiameterIn, single(in.piston_diameter_in, 9.5f), "driver.piston_diameter_in"},
      {NumberField::kQts, in.qts ? single(in.qts, 0) : QtsFromQesQms(qes, qms), "driver.qts"},
  };
  for (const auto& n : kNumbers) {
    if (!record.SetNumber(n.field, n.value).ok()) {
      return RequestError{n.name, std::string(n.name) + " " + NumberDigits(n.value) +
                                      " cannot be kept in the driver file; nothing was stored"};
    }
  }
  for (const FieldValue& v : kNewRecordAlignment) {
    if (!record.SetNumber(v.field, v.value).ok()) return RequestError{"", "the new record's alignment cannot be set"};
  }
  std::lock_guard<std::mutex> lock(write_mutex);
  RecordFile file;
  if (Status status = file.Open(database); !status.ok()) return RequestError{"", status.message()};
  // At the real end of the file as it is under its lock.
  if (Status status = file.Append(record, number, kMaxDatabaseDrivers); !status.ok()) {
    return RequestError{"", status.message() + "; nothing was stored"};
  }
  return std::nullopt;
}

std::optional<RequestError> SaveAlignment(const std::string& database, int n, const DesignState& d) {
  const struct {
    NumberField field;
    float value;
  } kFields[] = {
      {NumberField::kVb, d.Vb},
      {NumberField::kFb, d.Fb},
      {NumberField::kSystemOrder, d.SystemOrder},
      {NumberField::kEqFrequency, d.EqFrequency},
      {NumberField::kEqDamping, d.EqDamping},
  };
  std::lock_guard<std::mutex> lock(write_mutex);
  RecordFile file;
  if (Status status = OpenExisting(database, &file); !status.ok()) return RequestError{"", status.message()};
  if (n < 1 || n > file.RecordCount()) return RequestError{"record", "there is no record " + std::to_string(n)};
  // Only the five fields change, in the record as it is in the file now.
  std::optional<RequestError> refused;
  Status status = file.Update(n, [&](DriverRecord* record) {
    DriverRecord changed = *record;
    for (const auto& f : kFields) {
      if (!changed.SetNumber(f.field, f.value).ok()) {
        refused = RequestError{
            "design", "the value " + NumberDigits(f.value) + " cannot be kept in the driver file; nothing was saved"};
        return Status::Error(refused->message);
      }
    }
    *record = changed;
    return Status::Ok();
  });
  if (refused) return refused;
  if (!status.ok()) return RequestError{"", status.message() + "; nothing was saved"};
  return std::nullopt;
}

}  // namespace sono
