#include "records/driver_search.h"

#include <algorithm>

namespace sono {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Holds(std::string_view field, std::string_view folded_word) {
  return std::search(field.begin(), field.end(), folded_word.begin(), folded_word.end(),
                     [](char a, char b) { return Folded(a) == b; }) != field.end();
}

std::string_view FieldOf(const uint8_t* record, TextField field) {
  const FieldSpan span = Span(field);
  return std::string_view(reinterpret_cast<const char*>(record) + span.offset, span.width);
}

}  // namespace

DriverQuery::DriverQuery(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(" \t", start), text.size());
    std::string word(text.substr(start, end - start));
    for (char& c : word) c = Folded(c);
    words_.push_back(std::move(word));
    at = end;
  }
}

bool DriverQuery::Matches(const uint8_t* record) const {
  // A word holds no blank, so it never runs from one field into the blanks
  // that fill it or into the other field.
  const std::string_view maker = FieldOf(record, TextField::kManufacturer);
  const std::string_view model = FieldOf(record, TextField::kModelNumber);
  return std::all_of(words_.begin(), words_.end(),
                     [&](const std::string& w) { return Holds(maker, w) || Holds(model, w); });
}

}  // namespace sono
