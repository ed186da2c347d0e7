// Breaking a message into lines between words.
#ifndef CONSOLE_WORD_WRAP_H_
#define CONSOLE_WORD_WRAP_H_

#include <string>
#include <string_view>
#include <vector>

namespace sono {

// The lines of text, each at most width characters, broken at blanks (the
// blanks at a break are dropped); only a word longer than width is broken
// inside. An empty text has no lines.
std::vector<std::string> WrapWords(std::string_view text, size_t width);

// text when it fits in width; otherwise the same words with the longest of
// them (in a message, the path) shown by its end after "...", as many times
// as it takes; only when that is not enough is the text cut, at a blank
// where there is one.
std::string ShortenToFit(std::string_view text, size_t width);

}  // namespace sono

#endif  // CONSOLE_WORD_WRAP_H_
