// Answers for the programs' prompts: random and hostile at every step (numbers
// of every size and sign, fractions, text, empty lines, very long lines),
// with runs of sensible answers now and then so that a session gets past the
// first menus. Every stream is fixed by its seed.
#ifndef TESTS_HOSTILE_ANSWERS_H_
#define TESTS_HOSTILE_ANSWERS_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sono {

class AnswerSource {
 public:
  explicit AnswerSource(uint32_t seed) : rng_(seed) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Uniform(0, static_cast<int>(items.size()) - 1))];
  }

  std::string HostileNumber();  // 0, -1, 1e30, -1e-30, 32768, "1e", ".", ...
  std::string DriverValue();    // values a designer types: 30, 0.4, 75, ...
  std::string Text();           // short text without '/': no path leaves the folder
  std::string LongLine();       // 300 to 6000 characters
  // One answer of the weighted mix: menu numbers most often.
  std::string Any();

 private:
  std::mt19937 rng_;
};

// `steps` answers for each program. The sonomain ones never name a folder
// outside the current one: its database location answer is taken as typed.
std::vector<std::string> SonomainAnswers(uint32_t seed, int steps);
std::vector<std::string> FiltdrawAnswers(uint32_t seed, int steps);
std::vector<std::string> DbmergeAnswers(uint32_t seed, int steps);
std::vector<std::string> DborderAnswers(uint32_t seed, int steps);

// Answers one a line, as the plain stream reads them.
std::string JoinLines(const std::vector<std::string>& answers);

// The first line of `text` with "nan", "inf", "-inf" or "infinity" as a whole
// word (any case), after the echoes of answers that hold such a word
// themselves are taken out; "" when there is none.
std::string LineWithNanOrInf(const std::string& text, const std::vector<std::string>& answers);

}  // namespace sono

#endif  // TESTS_HOSTILE_ANSWERS_H_
