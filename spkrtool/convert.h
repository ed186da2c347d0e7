// Driver files and spreadsheets: CSV rows to SPKRLIB records and back.
//
// Two column sets are read, told apart by the header line (column order is
// free, unknown columns such as "source" are ignored, names are matched
// without regard to case):
//   datasheet units  manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,
//                    xmax_mm,sd_cm2,power_w,comment
//   record units     manufacturer,model,fs_hz,vas_ft3,qes,qms,qts,re_ohm,
//                    xmax_in,piston_diameter_in,power_w,comment,vb_ft3,fb_hz,
//                    system_order,eq_frequency_hz,eq_damping,spare_a,spare_b
// Each quantity may come in either unit (vas_l or vas_ft3, xmax_mm or
// xmax_in, sd_cm2 or piston_diameter_in), never both. Datasheet units are
// converted: Vas / kLitresPerFt3 (litres to cubic feet), Xmax / 25.4 (mm to
// inches), piston diameter 2*sqrt(Sd/pi) with Sd in square inches
// (cm^2 / 6.4516). Empty qes, qms or qts read as 0 (unknown); the alignment
// columns, when missing, get the values of a newly stored driver (1, 20, 4,
// 20, 0); spare_a and spare_b hold the spare bytes in hexadecimal, empty
// for blanks.
//
// Export writes the record-units set with every number in the shortest form
// that reads back to the same single, so that CSV -> SPKRLIB -> CSV keeps
// every value and SPKRLIB -> CSV -> SPKRLIB keeps every byte of the fields.
#ifndef SPKRTOOL_CONVERT_H_
#define SPKRTOOL_CONVERT_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/driver_record.h"
#include "records/status.h"

namespace sono {

// The most records the main program can reach by number (999 is its quit
// answer).
constexpr size_t kMaxCsvDrivers = 998;

// Records of a CSV text. An error names the line and the field; `out` is
// then left empty. More than `room` drivers are refused at the first row
// too many, with `full` as the reason (the rows after it are not read).
Status RecordsFromCsv(std::string_view csv, std::vector<DriverRecord>* out, size_t room = kMaxCsvDrivers,
                      const std::string& full = "");

// The CSV text of records, header line first.
std::string CsvFromRecords(const std::vector<DriverRecord>& records);

// The shortest decimal form ("%.6g" up to "%.9g") that reads back as `value`.
std::string ExactNumber(float value);

// How imported drivers go into a driver file: after the drivers it holds
// (appended), or in their place (replaced).
enum class ImportMode { kAppend, kReplace };

// The records into the driver file under its lock (records/locked_file.h),
// after the records it holds at that moment or in their place; *total, if
// given, gets the number of drivers it holds afterwards. An append to a file
// that is not a whole number of records, or past the records sonomain can
// reach, is refused and changes nothing.
Status AddToLibrary(const std::string& lib_path, const std::vector<DriverRecord>& records, ImportMode mode,
                    size_t* total = nullptr);

// File to file. Every input is read before anything is written, and the
// output changes as a whole through the safe write path: on any error it is
// left as it was.
Status ImportCsv(const std::string& csv_path, const std::string& lib_path, size_t* count,
                 ImportMode mode = ImportMode::kAppend, size_t* total = nullptr);
// The drivers of several CSV files, in the order given; an error names its
// file.
Status ImportCsv(const std::vector<std::string>& csv_paths, const std::string& lib_path, size_t* count,
                 ImportMode mode = ImportMode::kAppend, size_t* total = nullptr);
Status ExportCsv(const std::string& lib_path, const std::string& csv_path, size_t* count);

// The whole file; an error names it.
Status ReadFileBytes(const std::string& path, std::string* out);
// Every record of a driver file; refused when its length is not a whole
// number of records.
Status ReadLibrary(const std::string& lib_path, std::vector<DriverRecord>* records);

// The whole file at `path` replaced by `bytes` through the safe write path
// (records/locked_file.h): links followed, devices, FIFOs and "-" written
// directly.
Status WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace sono

#endif  // SPKRTOOL_CONVERT_H_
