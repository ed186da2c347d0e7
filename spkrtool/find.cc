#include "spkrtool/find.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "records/code_page.h"

namespace sono {

namespace {

std::string Trimmed(const DriverRecord& record, TextField field) {
  std::string text = record.Text(field);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Holds(std::string_view haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return Folded(a) == Folded(b); }) != haystack.end();
}

// One entry of the table: its UTF-8 text and the columns it takes.
struct Cell {
  std::string text;
  size_t columns = 0;
};

Cell Plain(std::string text) {
  const size_t columns = text.size();
  return {std::move(text), columns};
}

// Each byte of a record text as the terminal shows it: one character, one
// column, control bytes and bytes above 127 included.
Cell ConsoleText(std::string_view bytes) {
  Cell cell;
  for (char byte : bytes) {
    const auto ch = static_cast<uint8_t>(byte);
    const char32_t u = ch >= 0x20 && ch < 0x7F ? char32_t{ch} : ConsoleCharToUnicode(ch);
    AppendUtf8(u, cell.text);
    ++cell.columns;
  }
  return cell;
}

Cell Fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return Plain(buf);
}

// The Qts as the record display shows it; a record that holds Qes and Qms
// instead has it from them, as loading completes it.
double ShownQts(const DriverRecord& r) {
  const double qts = r.Number(NumberField::kQts);
  const double qes = r.Number(NumberField::kQes);
  const double qms = r.Number(NumberField::kQms);
  if (qts == 0 && qes != 0 && qms != 0 && qes + qms != 0) return qes * qms / (qes + qms);
  return qts;
}

constexpr size_t kColumns = 7;
using Row = std::array<Cell, kColumns>;
// Maker and model are left-aligned, the rest right-aligned.
constexpr bool kLeft[kColumns] = {false, true, true, false, false, false, false};

}  // namespace

std::vector<size_t> FindDrivers(const std::vector<DriverRecord>& records, std::string_view text) {
  std::vector<size_t> numbers;
  for (size_t i = 0; i < records.size(); ++i) {
    if (Holds(Trimmed(records[i], TextField::kManufacturer), text) ||
        Holds(Trimmed(records[i], TextField::kModelNumber), text)) {
      numbers.push_back(i + 1);
    }
  }
  return numbers;
}

std::string FoundDriversTable(const std::vector<DriverRecord>& records, const std::vector<size_t>& numbers) {
  std::vector<Row> rows;
  rows.push_back({Plain("Record"), Plain("Maker"), Plain("Model"), Plain("Fs (Hz)"), Plain("Qts"),
                  Plain("Vas (ft^3)"), Plain("Xmax (in)")});
  for (size_t number : numbers) {
    const DriverRecord& r = records.at(number - 1);
    rows.push_back({Plain(std::to_string(number)), ConsoleText(Trimmed(r, TextField::kManufacturer)),
                    ConsoleText(Trimmed(r, TextField::kModelNumber)), Fixed(r.Number(NumberField::kFs), 2),
                    Fixed(ShownQts(r), 3), Fixed(r.Number(NumberField::kVasFt3), 3),
                    Fixed(r.Number(NumberField::kXmaxIn), 3)});
  }
  std::array<size_t, kColumns> width{};
  for (const Row& row : rows) {
    for (size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].columns);
  }
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c < kColumns; ++c) {
      const std::string pad(width[c] - row[c].columns, ' ');
      if (c > 0) line += "  ";
      line += kLeft[c] ? row[c].text + pad : pad + row[c].text;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

}  // namespace sono
