// Driver files of other design tools, to SPKRLIB records and back.
//
// WDR driver file: INI text with one [Driver] section of Key=Value lines
// (keys matched without regard to case; other sections, blank lines and
// lines starting with ';' are ignored; LF or CR LF):
//   Brand (or Manufacturer), Model, Comment   text; in Comment the byte A4
//                                             stands for a line break
//   Fs (Hz), Qes, Qms, Qts, Re (ohms), Pe (W) numbers
//   Xmax (m, one way), Vas (m^3), Sd (m^2)    numbers
// Numbers take a point or a comma as the decimal separator. Import needs
// every key but Comment; of the Q values Qts, or Qes and Qms (a missing Q is
// stored as 0, unknown). Export writes the same keys, SI units, a decimal
// point and CR LF line ends; the control bytes of a text (ESC, BEL, a
// comment's CR...) as the record's symbols of them in UTF-8, as CSV has
// them, and import reads those symbols back as the bytes.
//
// TSV driver list: tab-separated, a header row naming the columns
//   Manufacturer Model fs Qms Qes Qts Re Vas[l] Sd[cm2] Pmax[W] Xmax[mm]
// in any order (names matched without regard to case, other columns
// ignored). Empty Q fields are 0 (unknown). Export writes these columns in
// this order.
//
// Imported records get the alignment of a newly stored driver (1, 20, 4,
// 20, 0) and blank spare bytes.
#ifndef SPKRTOOL_DRIVER_LISTS_H_
#define SPKRTOOL_DRIVER_LISTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/driver_record.h"
#include "records/status.h"

namespace sono {

// One driver of a WDR file's text. An error names the key.
Status RecordFromWdr(std::string_view text, DriverRecord* out);
std::string WdrFromRecord(const DriverRecord& record);

// The drivers of a TSV list. An error names the line and the column.
Status RecordsFromTsv(std::string_view text, std::vector<DriverRecord>* out);
std::string TsvFromRecords(const std::vector<DriverRecord>& records);

// A file name for a record's WDR file: "Maker Model.wdr" with every
// character but letters, digits, blank, '-', '_', '.', '+', '(' and ')'
// replaced by '_', no leading '.' and no "..": it always names a file in
// the export folder. "record N.wdr" when nothing is left.
std::string WdrFileName(const DriverRecord& record, int record_number);

// Files to and from SPKRLIB. Import reads every file first and appends all
// their drivers in one write of the whole file, or writes nothing; an error
// names the file. Export writes one WDR file per record into `dir`
// (created when missing; a name used twice gets " (2)", " (3)" ...).
Status ImportWdrFiles(const std::string& lib_path, const std::vector<std::string>& wdr_paths, size_t* count,
                      size_t* total = nullptr);
Status ExportWdrFiles(const std::string& lib_path, const std::string& dir, size_t* count);
Status ImportTsvFiles(const std::string& lib_path, const std::vector<std::string>& tsv_paths, size_t* count,
                      size_t* total = nullptr);
Status ExportTsvFile(const std::string& lib_path, const std::string& tsv_path, size_t* count);

}  // namespace sono

#endif  // SPKRTOOL_DRIVER_LISTS_H_
