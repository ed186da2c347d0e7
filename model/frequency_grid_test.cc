#include "model/frequency_grid.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sono {
namespace {

std::vector<double> Frequencies(const FrequencyGrid& g) {
  std::vector<double> f;
  Status s = GridFrequencies(g, &f);
  EXPECT_TRUE(s.ok()) << s.message();
  return f;
}

TEST(FrequencyGrid, DefaultIsTenToTwoHundredInSteps) {
  const std::vector<double> f = Frequencies(FrequencyGrid{});
  ASSERT_EQ(191u, f.size());
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(10.0 + i, f[i]);
}

TEST(FrequencyGrid, LinearEndsAtTheLastStepNotAboveTheEnd) {
  // A decimal step lands on the end despite its rounding; a step that does
  // not land on it stops below.
  std::vector<double> f = Frequencies(FrequencyGrid::Linear(10, 20, 0.1));
  ASSERT_EQ(101u, f.size());
  EXPECT_EQ(20, f.back());
  EXPECT_DOUBLE_EQ(10.3, f[3]);
  f = Frequencies(FrequencyGrid::Linear(10, 200, 3));
  EXPECT_EQ(64u, f.size());
  EXPECT_EQ(199, f.back());
  f = Frequencies(FrequencyGrid::Linear(1, 1, 5));
  EXPECT_EQ(std::vector<double>{1}, f);
}

TEST(FrequencyGrid, PerOctaveEndsAtTheEnd) {
  std::vector<double> f = Frequencies(FrequencyGrid::PerOctave(20, 20000, 3));
  EXPECT_EQ(20, f.front());
  EXPECT_DOUBLE_EQ(40, f[3]);
  EXPECT_DOUBLE_EQ(20 * std::exp2(29.0 / 3), f[29]);
  EXPECT_EQ(20000, f.back());
  EXPECT_EQ(31u, f.size());
  // Whole octaves land on the end without a second point beside it.
  f = Frequencies(FrequencyGrid::PerOctave(10, 160, 12));
  EXPECT_EQ(49u, f.size());
  EXPECT_EQ(160, f.back());
  EXPECT_DOUBLE_EQ(10 * std::exp2(47.0 / 12), f[47]);
}

TEST(FrequencyGrid, RefusesWhatIsNoGrid) {
  const struct {
    FrequencyGrid grid;
    const char* message;
  } kCases[] = {
      {FrequencyGrid::Linear(0.5, 100, 1), "from 1 Hz to 20000 Hz (0.5 Hz is not)"},
      {FrequencyGrid::Linear(10, 20001, 1), "(20001 Hz is not)"},
      {FrequencyGrid::Linear(NAN, 200, 1), "must be from 1 Hz to 20000 Hz."},
      {FrequencyGrid::Linear(200, 100, 1), "ends at 100 Hz, below its start at 200 Hz"},
      {FrequencyGrid::Linear(10, 200, 0), "step must be above 0 Hz"},
      {FrequencyGrid::Linear(10, 200, -1), "step must be above 0 Hz"},
      {FrequencyGrid::Linear(1, 20000, 0.1), "more than 100000 points"},
      {FrequencyGrid::PerOctave(10, 200, 0), "at least 1 point per octave"},
      {FrequencyGrid::PerOctave(1, 20000, 10000), "more than 100000 points"},
  };
  for (const auto& c : kCases) {
    std::vector<double> f{1};
    Status s = GridFrequencies(c.grid, &f);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_NE(std::string::npos, s.message().find(c.message)) << s.message();
    EXPECT_TRUE(f.empty());
  }
}

}  // namespace
}  // namespace sono
