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

// A record text with its control bytes (ESC, BEL, tab, line ends...) as the
// record's printable symbols of them, in UTF-8 ("\x1b" as the arrow U+2190,
// NUL as a blank): what a file another program reads, or a terminal shows,
// may hold of a record.
std::string ControlBytesAsSymbols(std::string_view record_text);

// The symbols of control bytes in `text` as those bytes again.
std::string SymbolsAsControlBytes(std::string_view text);

// A record text (maker, model, comment) as an exported cell, so that
// neither a terminal nor a spreadsheet runs what it holds: control bytes
// as their symbols (ControlBytesAsSymbols), and a text that
// begins with =, +, -, @ or an apostrophe behind an apostrophe, which
// spreadsheets take as "this is text" ("=SUM(1)" as "'=SUM(1)").
std::string TextCell(std::string_view record_text);

// The record text of a cell written by TextCell (a cell from elsewhere is
// read the same way): the symbols of control bytes as those bytes, and the
// apostrophe before =, +, -, @ or an apostrophe taken off.
std::string RecordTextOfCell(std::string_view cell);

}  // namespace sono

#endif  // SPKRTOOL_CSV_H_
