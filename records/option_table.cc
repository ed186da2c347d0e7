/*
 * Lays out option rows as help text, with names on the left and help lines in a column.
 */
#include "records/option_table.h"

#include <algorithm>

namespace sono {

std::string FormatOptions(std::span<const OptionRow> rows, size_t column) {
  std::string text;
  for (const OptionRow& row : rows) {
    std::string left = std::string("  ") + row.names + (*row.value ? std::string(" ") + row.value : "");
    // The + 1 keeps a blank after a name that fills the column.
    left.resize(std::max(column, left.size() + 1), ' ');
    std::string help = row.help;
    for (size_t start = 0; start <= help.size();) {
      const size_t end = std::min(help.find('\n', start), help.size());
      text += left + help.substr(start, end - start) + "\n";
      left.assign(column, ' ');
      // Stepping past the end stops the loop, yet empty help still gives one line.
      start = end + 1;
    }
  }
  return text;
}

}  // namespace sono
