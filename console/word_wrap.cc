/*
 * Fits text to a width in two independent ways: one peels lines off the front until nothing is
 * left, the other elides the longest word repeatedly, then cuts.
 */
#include "console/word_wrap.h"

namespace sono {

std::vector<std::string> WrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  while (!text.empty()) {
    size_t take = text.size();
    if (take > width) {
      // The last blank that keeps the line within width.
      size_t blank = text.rfind(' ', width);
      // The search includes position width itself, so a word ending exactly there stays whole; a
      // blank at 0 would give an empty line.
      take = blank == std::string_view::npos || blank == 0 ? width : blank;
      while (take > 1 && text[take - 1] == ' ') --take;
    }
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

std::string ShortenToFit(std::string_view text, size_t width) {
  std::string out(text);
  constexpr std::string_view kEllipsis = "...";
  while (out.size() > width) {
    // The longest word, if shortening it can still gain something.
    size_t best = 0, best_length = 0;
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find(' ', at);
      if (end == std::string::npos) end = out.size();
      if (end - at > best_length) best = at, best_length = end - at;
      at = end + 1;
    }
    // Dots plus one character make four, so a word that short would never shrink and the loop
    // never end.
    if (best_length <= kEllipsis.size() + 1) break;
    const size_t excess = out.size() - width;
    // Removes exactly the excess if possible: 61 long and 34 over keeps 24. Otherwise one
    // character stays and another pass follows.
    const size_t keep = best_length > excess + kEllipsis.size() ? best_length - excess - kEllipsis.size() : 1;
    out = out.substr(0, best) + std::string(kEllipsis) + out.substr(best + best_length - keep);
  }
  if (out.size() > width) {
    size_t blank = out.rfind(' ', width);
    out.resize(blank == std::string::npos || blank == 0 ? width : blank);
  }
  return out;
}

}  // namespace sono
