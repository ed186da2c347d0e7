// Test helpers for the database screens: a temporary folder, driver files
// built in code and read back byte by byte.
#ifndef SONOMAIN_DATABASE_TEST_DATABASE_H_
#define SONOMAIN_DATABASE_TEST_DATABASE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/driver_record.h"
#include "sonomain/session/test_session.h"

namespace sono::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonodb-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

// A test session on the driver file at `path`.
struct DbSession : TestSession {
  DbSession(const std::string& path, std::vector<std::string> answers) : TestSession(std::move(answers)) {
    state.DatabaseFileSpec = path;
  }
};

struct Driver {
  std::string model = "W1";
  std::string maker = "MAKER";
  float fs = 30, vas_ft3 = 3, qes = 0.5f, qms = 2, power_w = 50, re = 6, xmax_in = 0.25f, piston_in = 8;
  float qts = 0.4f;
  std::string comment = "a comment";
};

inline DriverRecord MakeRecord(const Driver& d) {
  DriverRecord r;
  r.SetText(TextField::kModelNumber, d.model);
  r.SetText(TextField::kManufacturer, d.maker);
  r.SetText(TextField::kComment, d.comment);
  const std::pair<NumberField, float> kNumbers[] = {
      {NumberField::kFs, d.fs},           {NumberField::kVasFt3, d.vas_ft3},
      {NumberField::kQes, d.qes},         {NumberField::kQms, d.qms},
      {NumberField::kPowerRating, d.power_w}, {NumberField::kRe, d.re},
      {NumberField::kXmaxIn, d.xmax_in},  {NumberField::kPistonDiameterIn, d.piston_in},
      {NumberField::kQts, d.qts},         {NumberField::kVb, 1},
      {NumberField::kFb, 20},             {NumberField::kSystemOrder, 4},
      {NumberField::kEqFrequency, 20},    {NumberField::kEqDamping, 0},
  };
  for (const auto& [field, value] : kNumbers) EXPECT_TRUE(r.SetNumber(field, value).ok());
  return r;
}

// Records named "M<i>" / "MAKER<i>" with comment "comment <i>", i from 1.
inline std::vector<DriverRecord> NumberedRecords(int n) {
  std::vector<DriverRecord> out;
  for (int i = 1; i <= n; ++i) {
    Driver d;
    d.model = "M" + std::to_string(i);
    d.maker = "MAKER" + std::to_string(i);
    d.comment = "comment " + std::to_string(i);
    d.fs = 20.0f + i;
    out.push_back(MakeRecord(d));
  }
  return out;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteRecords(const std::string& path, const std::vector<DriverRecord>& records) {
  std::string bytes;
  for (const DriverRecord& r : records) bytes.append(r.bytes().begin(), r.bytes().end());
  WriteFile(path, bytes);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Record r (from 1) of the file as it is on disk.
inline DriverRecord RecordAt(const std::string& path, int r) {
  const std::string bytes = ReadBytes(path);
  std::array<uint8_t, kRecordSize> out{};
  EXPECT_GE(bytes.size(), r * kRecordSize);
  if (bytes.size() >= r * kRecordSize) {
    std::copy_n(bytes.begin() + (r - 1) * kRecordSize, kRecordSize, out.begin());
  }
  return DriverRecord(out);
}

inline std::string Bytes(const DriverRecord& r) { return std::string(r.bytes().begin(), r.bytes().end()); }

}  // namespace sono::testing

#endif  // SONOMAIN_DATABASE_TEST_DATABASE_H_
