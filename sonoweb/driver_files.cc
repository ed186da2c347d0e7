#include "sonoweb/driver_files.h"

#include <filesystem>
#include <mutex>

#include "model/driver_values.h"
#include "model/simulation.h"
#include "model/units.h"
#include "records/driver_search.h"
#include "records/number_format.h"

namespace sono {

namespace {

// The server's own writers take turns, so that a burst of requests never
// waits out the file lock, which keeps other programs out.
std::mutex write_mutex;

// sonomain reaches records 1 to 998 (999 is its quit answer).
constexpr int kMaxDatabaseDrivers = 998;

Status OpenExisting(const std::string& database, RecordFile* file) {
  if (!std::filesystem::exists(database)) return Status::Error("the driver database " + database + " does not exist");
  return file->Open(database);
}

}  // namespace

Status SearchDrivers(const std::string& database, const std::string& query, std::vector<NumberedRecord>* found,
                     std::optional<std::string>* partial) {
  found->clear();
  if (partial) partial->reset();
  if (!std::filesystem::exists(database)) return Status::Ok();
  RecordFile file;
  if (Status status = file.Open(database); !status.ok()) return status;
  if (partial) *partial = file.PartialRecord();
  const DriverQuery words(query);
  const int count = file.RecordCount();
  for (int r = 1; r <= count; ++r) {
    DriverRecord record;
    if (Status status = file.Read(r, &record); !status.ok()) return status;
    if (record.IsDeleted()) continue;
    if (words.Matches(record)) found->push_back({r, record});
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

std::optional<RequestError> StoreDriver(const std::string& database, const DriverInput& in, int* number) {
  if (in.model.empty()) return RequestError{"driver.model", "driver.model is missing (the model number)"};
  if (in.manufacturer.empty()) return RequestError{"driver.manufacturer", "driver.manufacturer is missing"};
  if (in.drivers != 1) return RequestError{"driver.drivers", "driver.drivers must be 1: a record holds one driver"};
  DriverRecord record;
  record.SetText(TextField::kModelNumber, in.model);
  record.SetText(TextField::kManufacturer, in.manufacturer);
  record.SetText(TextField::kComment, in.comment);
  // Litres as sonomain's store screen takes them.
  const float vas_ft3 = in.vas_l ? *in.vas_l * kStoreLitresToFt3 : *in.vas_ft3;
  const float xmax_in = in.xmax_mm ? *in.xmax_mm * kMmToIn : *in.xmax_in;
  const float qes = in.qes.value_or(0), qms = in.qms.value_or(0);
  const struct {
    NumberField field;
    float value;
    const char* name;
  } kNumbers[] = {
      {NumberField::kFs, *in.fs_hz, "driver.fs_hz"},
      {NumberField::kVasFt3, vas_ft3, in.vas_l ? "driver.vas_l" : "driver.vas_ft3"},
      {NumberField::kQes, qes, "driver.qes"},
      {NumberField::kQms, qms, "driver.qms"},
      {NumberField::kPowerRating, in.power_w.value_or(75), "driver.power_w"},
      {NumberField::kRe, in.re_ohm.value_or(5.5f), "driver.re_ohm"},
      {NumberField::kXmaxIn, xmax_in, in.xmax_mm ? "driver.xmax_mm" : "driver.xmax_in"},
      {NumberField::kPistonDiameterIn, in.piston_diameter_in.value_or(9.5f), "driver.piston_diameter_in"},
      {NumberField::kQts, in.qts ? *in.qts : QtsFromQesQms(qes, qms), "driver.qts"},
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
