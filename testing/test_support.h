// For tests and benchmarks: temporary folders, whole files as bytes, driver
// records built in code, the worked driver and design, and the answers of a
// whole design session.
#ifndef TESTING_TEST_SUPPORT_H_
#define TESTING_TEST_SUPPORT_H_

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/design_state.h"
#include "model/simulation.h"
#include "records/driver_record.h"

namespace sono {

// --- Folders and files -------------------------------------------------------

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "sono") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// --- Driver records ----------------------------------------------------------

// A driver's values for a record; the numbers of a plausible woofer.
struct TestDriver {
  std::string model = "W1";
  std::string maker = "MAKER";
  float fs = 30, vas_ft3 = 3, qes = 0.5f, qms = 2, power_w = 50, re = 6, xmax_in = 0.25f, piston_in = 8;
  float qts = 0.4f;
  std::string comment = "a comment";
};

inline DriverRecord MakeRecord(const TestDriver& d) {
  DriverRecord r;
  r.SetText(TextField::kModelNumber, d.model);
  r.SetText(TextField::kManufacturer, d.maker);
  r.SetText(TextField::kComment, d.comment);
  const std::pair<NumberField, float> kNumbers[] = {
      {NumberField::kFs, d.fs},           {NumberField::kVasFt3, d.vas_ft3},
      {NumberField::kQes, d.qes},         {NumberField::kQms, d.qms},
      {NumberField::kPowerRating, d.power_w}, {NumberField::kRe, d.re},
      {NumberField::kXmaxIn, d.xmax_in},  {NumberField::kPistonDiameterIn, d.piston_in},
      {NumberField::kQts, d.qts},
  };
  for (const auto& [field, value] : kNumbers) {
    if (!r.SetNumber(field, value).ok()) throw std::invalid_argument("a test record value cannot be stored");
  }
  for (const auto& [field, value] : kNewRecordAlignment) {
    if (!r.SetNumber(field, value).ok()) throw std::invalid_argument("a test record value cannot be stored");
  }
  return r;
}

// Records named "M<i>" / "MAKER<i>" with comment "comment <i>", i from 1.
inline std::vector<DriverRecord> NumberedRecords(int n) {
  std::vector<DriverRecord> out;
  for (int i = 1; i <= n; ++i) {
    TestDriver d;
    d.model = "M" + std::to_string(i);
    d.maker = "MAKER" + std::to_string(i);
    d.comment = "comment " + std::to_string(i);
    d.fs = 20.0f + i;
    out.push_back(MakeRecord(d));
  }
  return out;
}

inline void WriteRecords(const std::string& path, const std::vector<DriverRecord>& records) {
  std::string bytes;
  for (const DriverRecord& r : records) bytes.append(r.bytes().begin(), r.bytes().end());
  WriteBytes(path, bytes);
}

// Record r (from 1) of the file as it is on disk.
inline DriverRecord RecordAt(const std::string& path, int r) {
  const std::string bytes = ReadBytes(path);
  std::array<uint8_t, kRecordSize> out{};
  if (r < 1 || bytes.size() < r * kRecordSize) {
    throw std::out_of_range(path + " holds no record " + std::to_string(r));
  }
  std::copy_n(bytes.begin() + (r - 1) * kRecordSize, kRecordSize, out.begin());
  return DriverRecord(out);
}

inline std::string Bytes(const DriverRecord& r) { return std::string(r.bytes().begin(), r.bytes().end()); }

// --- The worked design -------------------------------------------------------

// The worked driver: Fs 30 Hz, Qes 0.44, Qms 4.4 (Qts from them, as a
// loaded record gets it: 0.4), Vas 3 ft^3, Re 5.5 ohms, piston 9.5 in, Xmax
// 0.2 in, 75 W, with its derived quantities.
inline void WorkedDriver(DesignState& d) {
  d.Fs = 30;
  d.Qes = 0.44f;
  d.Qms = 4.4f;
  d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  d.VasFt3 = 3;
  d.Re = 5.5f;
  d.PistonDiameterIn = 9.5f;
  d.XmaxIn = 0.2f;
  d.PowerRating = 75;
  ComputeDerivedDriver(d);
}

// The worked driver in the worked vented box: order 4, 3 ft^3 tuned to 30 Hz.
inline void WorkedVentedDesign(DesignState& d) {
  WorkedDriver(d);
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
}

// The worked vented box with another order, its equalizer at 25 Hz with
// D 0.52 for the orders that have one.
inline DesignState WorkedDesignOfOrder(float order) {
  DesignState d;
  WorkedVentedDesign(d);
  d.SystemOrder = order;
  d.EqDamping = 0.52f;
  d.EqFrequency = 25;
  return d;
}

// A whole design session, title to quit, answered at sonomain's prompts: a
// hand-typed driver with one value asked again, a vented box, a change of order
// with the equalizer, the change menu and vent lengths, the database
// location screen and quit.
inline const std::vector<std::string>& WorkedSessionAnswers() {
  static const std::vector<std::string> answers = {
      "",                                                  // title
      "2",                                                 // typed driver
      "30", "-0.4",                                        // Qts asked again
      "0.4", "3", "0.44", "4.4", "", "0.2", "", "",        // the driver
      "4", "3", "30",                                      // vented box
      "8", "",                                             // redraw, change menu
      "1", "3", "5", "", "", "25",                         // 1 refused; all: order 5
      "7.4", "5", "3",                                     // choices, new driver? output
      "", "5", "",                                         // change menu, no new driver
      "",                                                  // vent lengths
      "3", "",                                             // database location
      "4.6",                                               // quit
  };
  return answers;
}

}  // namespace sono

#endif  // TESTING_TEST_SUPPORT_H_
