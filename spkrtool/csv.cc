#include "spkrtool/csv.h"

#include "records/code_page.h"

namespace sono {

Status ParseCsv(std::string_view text, std::vector<CsvRow>* rows, size_t max_rows) {
  rows->clear();
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  size_t i = 0;
  int line = 1;
  while (i < text.size() && rows->size() < max_rows) {
    CsvRow row;
    row.line = line;
    std::string field;
    bool row_done = false;
    while (!row_done) {
      field.clear();
      if (i < text.size() && text[i] == '"') {
        const int opened_on = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            return Status::Error("line " + std::to_string(opened_on) + ": a quoted field is not closed");
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          return Status::Error("line " + std::to_string(line) +
                               ": a quoted field must be followed by a comma or the end of the line");
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') field += text[i++];
      }
      row.fields.push_back(field);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // End of the row: CR LF, LF, a lone CR, or the end of the text.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      row_done = true;
    }
    const bool empty = row.fields.size() == 1 && row.fields[0].empty();
    if (!empty) rows->push_back(std::move(row));
  }
  return Status::Ok();
}

std::string CsvField(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += "\n";
  return out;
}

namespace {

bool StartsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\''; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The control byte whose symbol u is, or 0 (NUL's symbol is the blank).
int ControlOfSymbol(char32_t u) {
  if (u < 0x80) return 0;
  for (int c = 1; c < 0x20; ++c) {
    if (ConsoleCharToUnicode(static_cast<uint8_t>(c)) == u) return c;
  }
  return ConsoleCharToUnicode(0x7F) == u ? 0x7F : 0;
}

}  // namespace

std::string ControlBytesAsSymbols(std::string_view record_text) {
  std::string out;
  for (char byte : record_text) {
    const auto c = static_cast<unsigned char>(byte);
    if (IsControl(c)) {
      AppendUtf8(ConsoleCharToUnicode(c), out);
    } else {
      out += byte;
    }
  }
  return out;
}

std::string SymbolsAsControlBytes(std::string_view text) {
  std::string out;
  auto continuation = [&text](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  for (size_t i = 0; i < text.size(); ++i) {
    // The UTF-8 sequence of the symbol of a control byte: two bytes for the
    // pilcrow and the section sign, three for the others.
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t u = 0;
    if ((b0 & 0xE0) == 0xC0 && i + 1 < text.size() && continuation(i + 1)) {
      length = 2;
      u = (char32_t{b0 & 0x1Fu} << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
    } else if ((b0 & 0xF0) == 0xE0 && i + 2 < text.size() && continuation(i + 1) && continuation(i + 2)) {
      length = 3;
      u = (char32_t{b0 & 0x0Fu} << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    }
    if (const int c = length ? ControlOfSymbol(u) : 0; c > 0) {
      out += static_cast<char>(c);
      i += length - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string TextCell(std::string_view record_text) {
  std::string out;
  if (!record_text.empty() && StartsFormula(record_text.front())) out += '\'';
  return out + ControlBytesAsSymbols(record_text);
}

std::string RecordTextOfCell(std::string_view cell) {
  if (cell.size() >= 2 && cell[0] == '\'' && StartsFormula(cell[1])) cell.remove_prefix(1);
  return SymbolsAsControlBytes(cell);
}

}  // namespace sono
