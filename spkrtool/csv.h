// Comma-separated values as spreadsheets write them: fields separated by
// commas, a field in double quotes may hold commas, line ends and doubled
// quotes (""), lines end with LF or CR LF.
#ifndef SPKRTOOL_CSV_H_
#define SPKRTOOL_CSV_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/status.h"

namespace sono {

struct CsvRow {
  int line = 0;  // the line the row starts on, from 1
  std::vector<std::string> fields;
};

// All rows of `text`; lines that are entirely empty are skipped. An error
// names the line of a quoted field that is not closed or is followed by
// something other than a comma or the line end. Reading stops after
// `max_rows` rows: the rest of the text is not looked at.
Status ParseCsv(std::string_view text, std::vector<CsvRow>* rows, size_t max_rows = SIZE_MAX);

// One field as written: quoted when it holds a comma, a quote, a line end,
// or blanks at either end (which spreadsheets would drop).
std::string CsvField(std::string_view text);

// Fields joined by commas, ended by a line feed.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace sono

#endif  // SPKRTOOL_CSV_H_
