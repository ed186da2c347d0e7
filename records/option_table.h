// A program's options as one table: the --help text is printed from it (and
// the manual page is made from that text), so that what a program takes and
// what it says it takes cannot drift apart.
#ifndef RECORDS_OPTION_TABLE_H_
#define RECORDS_OPTION_TABLE_H_

#include <span>
#include <string>

namespace sono {

struct OptionRow {
  const char* names;  // "--port", "-h, --help", "--printer=PATH"
  const char* value;  // the value's name after a blank, "" for none: "N" gives "--port N"
  const char* help;   // one or more lines, separated by '\n'
};

// The rows indented by two blanks, the texts in one column `column` wide
// from the left edge (further right only after a name that is wider), each
// text line on its own line in that column.
std::string FormatOptions(std::span<const OptionRow> rows, size_t column = 23);

}  // namespace sono

#endif  // RECORDS_OPTION_TABLE_H_
