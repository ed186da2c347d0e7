/*
 * Checks both functions against exact results, from empty text and an exact fit to words longer
 * than the width.
 */
#include "console/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sono {
namespace {

using Lines = std::vector<std::string>;

// In the last row the blank at 1 ends the first line; after that no blank lies within reach, so
// the path is cut at 8 until "name b" fits.
TEST(WrapWords, BreaksBetweenWordsAndOnlyLongWordsInside) {
  const struct {
    const char* text;
    size_t width;
    Lines lines;
  } kCases[] = {
      {"", 10, {}},
      {"fits exactly", 12, {"fits exactly"}},
      {"one two three", 7, {"one two", "three"}},
      {"one   two", 4, {"one", "two"}},  // the blanks at a break are dropped
      {"a /very/long/path/name b", 8, {"a", "/very/lo", "ng/path/", "name b"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.lines, WrapWords(c.text, c.width)) << c.text;
}

TEST(ShortenToFit, ShowsTheLongestWordByItsEnd) {
  EXPECT_EQ("short", ShortenToFit("short", 79));
  const std::string path = "/home/someone/a/rather/long/folder/name/for/speakers/SPKRLIB";
  // This makes 113 characters, 34 over the 79 allowed; the longest word is the path with its full
  // stop, 61 long.
  const std::string text = "There is no SPKRLIB at " + path + ". STORE (choice 3) creates it.";
  const std::string shown = ShortenToFit(text, 79);
  EXPECT_EQ(79u, shown.size());
  EXPECT_EQ(0u, shown.find("There is no SPKRLIB at ..."));
  EXPECT_NE(std::string::npos, shown.find("/for/speakers/SPKRLIB. STORE (choice 3) creates it."));
  // Words too short to shorten: cut at a blank.
  EXPECT_EQ("aaa bbb", ShortenToFit("aaa bbb ccc ddd", 9));
}

}  // namespace
}  // namespace sono
