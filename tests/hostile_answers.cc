#include "tests/hostile_answers.h"

#include <cctype>

namespace sono {

namespace {

// Numbers at the edges: zero and signs, the 16-bit and single precision
// limits, below the smallest single, fractions where whole numbers are
// asked, and shapes that are almost numbers.
const std::vector<std::string> kHostileNumbers = {
    "0",      "-0",         "-1",    "1e30",   "-1e-30", "2.5",     "999",     "32768",  "-32769",
    "65536",  "2147483648", "1e38",  "3.4e38", "3.5e38", "1e39",    "-1e38",   "1e-45",  "1e-38",
    "1.7e-38", "1e308",     "1e309", "-1e309", "0.0001", "0.5",     "0.49",    "1.5",    "3.5",
    "6.5",    "7.49",       "998.5", "-999",   "1D3",    "1e",      "e5",      ".",      "-",
    "+",      ".5",         "5.",    "+7",     "  7  ",  "007",     "1,5",     "1/2",    "0x10",
    "nan",    "NaN",        "inf",   "-Inf",   "Infinity", "1e+",   "--1",     "1 2",    "\t3",
};

const std::vector<std::string> kDriverValues = {
    "30", "0.4", "3", "0.44", "4.4", "5.5", "9.5", "0.2", "75", "25", "2", "20", "0.5",
    "45", "0.35", "8", "6", "12", "0.707", "100", "1.5", "40", "15", "0.3", "200", "1",
};

const std::vector<std::string> kWords = {
    "Y", "N", "y", "n", "YES", "no", "COLOR", "DELETE", "DELETED", "EXIT", "q", "?", "", " ",
    "\\", "a:\\dir\\", "C:", "sub", "%", "#", "\r", "\x1b[2J", "\x7f", "\xff\xfe", "\t",
};

}  // namespace

std::string AnswerSource::HostileNumber() { return Pick(kHostileNumbers); }

std::string AnswerSource::DriverValue() { return Pick(kDriverValues); }

std::string AnswerSource::Text() {
  static const std::string kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-+*:;'\"!?()[]{}<>=_~^&|$%#@\\\t";
  std::string text;
  const int n = Uniform(1, 40);
  for (int i = 0; i < n; ++i) text += kChars[static_cast<size_t>(Uniform(0, static_cast<int>(kChars.size()) - 1))];
  return text;
}

std::string AnswerSource::LongLine() {
  const int n = Uniform(300, 6000);
  switch (Uniform(0, 3)) {
    case 0: return std::string(static_cast<size_t>(n), '9');  // a number too long for any field
    case 1: return std::string(static_cast<size_t>(n), 'A');
    case 2: return "1" + std::string(static_cast<size_t>(n), '0') + ".5";
    default: {
      std::string line;
      while (line.size() < static_cast<size_t>(n)) line += Text();
      return line;
    }
  }
}

std::string AnswerSource::Any() {
  const int roll = Uniform(0, 99);
  if (roll < 35) return std::to_string(Uniform(1, 8));
  if (roll < 50) return DriverValue();
  if (roll < 60) return "";
  if (roll < 78) return HostileNumber();
  if (roll < 88) return Text();
  if (roll < 91) return LongLine();
  if (roll < 97) return Pick(kWords);
  return std::to_string(Uniform(1, 25));  // a record number
}

namespace {

void Append(std::vector<std::string>* out, const std::vector<std::string>& block) {
  out->insert(out->end(), block.begin(), block.end());
}

// Sensible runs that take sonomain from its opening menu deeper: a typed
// driver to the output menu, a database driver through a design, a store, an
// edit, the alignment screen with a save, the outputs one after another.
std::vector<std::string> SonomainBlock(AnswerSource& a) {
  switch (a.Uniform(0, 6)) {
    case 0:  // typed driver, then an order and box values
      return {"2", "30", "0.4", "3", "0.44", "4.4", "", "0.2", "", "", a.Pick<std::string>({"2", "3", "3.5", "4", "5", "6"}),
              a.DriverValue(), a.DriverValue(), a.DriverValue()};
    case 1:  // a database driver through a design
      return {"1", "2", std::to_string(a.Uniform(1, 22)), "", a.Pick<std::string>({"1", "2", ""}),
              a.Pick<std::string>({"2", "3", "3.5", "4", "5", "6", ""}), "", "", ""};
    case 2:  // store a driver
      return {"1", "3", "", a.Text(), a.Text(), a.Text(), a.DriverValue(), a.Pick<std::string>({"3", "0", a.HostileNumber()}),
              a.DriverValue(), a.DriverValue(), a.DriverValue(), a.DriverValue(), a.DriverValue(), a.DriverValue(),
              a.Pick<std::string>({"0.2", "0", a.HostileNumber()}), a.Pick<std::string>({"N", "Y", ""})};
    case 3:  // edit a record
      return {"1", "4", std::to_string(a.Uniform(0, 23)), std::to_string(a.Uniform(1, 12)),
              a.Chance(0.5) ? a.HostileNumber() : a.Text(), std::to_string(a.Uniform(1, 12)), a.DriverValue(), "", ""};
    case 4:  // the alignment screen: load or save
      return {"6", a.Pick<std::string>({"1", "2", "3"}), "", "3"};
    case 5:  // outputs, one after another
      return {a.Pick<std::string>({"1", "2", "3", "4", "5"}), "", a.Pick<std::string>({"1", "2", "3", "4", "5"}), "", "7"};
    default:  // the change menu
      return {"7", a.Pick<std::string>({"1", "2", "3", "4", "5"}), a.DriverValue(), a.DriverValue(), a.DriverValue()};
  }
}

// sonomain's database location is used as typed: keep it inside the folder.
std::string InsideFolder(std::string answer) {
  for (char& c : answer) {
    if (c == '/') c = '_';
  }
  return answer;
}

}  // namespace

std::vector<std::string> SonomainAnswers(uint32_t seed, int steps) {
  AnswerSource a(seed);
  std::vector<std::string> out;
  // Most sessions pass the title and begin with a sensible run.
  if (a.Chance(0.8)) out.push_back("");
  if (a.Chance(0.6)) Append(&out, SonomainBlock(a));
  while (static_cast<int>(out.size()) < steps) {
    if (a.Chance(0.12)) {
      Append(&out, SonomainBlock(a));
    } else {
      out.push_back(a.Any());
    }
  }
  out.resize(static_cast<size_t>(steps));
  // A few sessions quit at the opening menu instead of running out of input.
  if (a.Chance(0.2)) Append(&out, {"6", "5", "5", "5"});
  for (std::string& answer : out) answer = InsideFolder(answer);
  return out;
}

std::vector<std::string> FiltdrawAnswers(uint32_t seed, int steps) {
  AnswerSource a(seed);
  static const std::vector<std::string> kSensible = {"0.5", "0.707", "1.414", "0.2", "25", "30", "0.1", "0.47", "1"};
  std::vector<std::string> out;
  while (static_cast<int>(out.size()) < steps) {
    const int roll = a.Uniform(0, 9);
    if (roll < 4) {
      out.push_back(a.Pick(kSensible));
    } else if (roll < 7) {
      out.push_back(a.HostileNumber());
    } else {
      out.push_back(a.Any());
    }
  }
  return out;
}

std::vector<std::string> DbmergeAnswers(uint32_t seed, int steps) {
  AnswerSource a(seed);
  static const std::vector<std::string> kSensible = {"", "Y", "y", "N", "1", "2", "3", "0", "sub/"};
  std::vector<std::string> out;
  if (a.Chance(0.7)) out.insert(out.end(), {a.Pick<std::string>({"", "", "sub/", "./"}), "Y"});
  while (static_cast<int>(out.size()) < steps) {
    out.push_back(a.Chance(0.6) ? a.Pick(kSensible) : a.Any());
  }
  return out;
}

std::vector<std::string> DborderAnswers(uint32_t seed, int steps) {
  AnswerSource a(seed);
  std::vector<std::string> out;
  while (static_cast<int>(out.size()) < steps) out.push_back(a.Any());
  return out;
}

std::string JoinLines(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  return text;
}

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first whole word "nan", "inf" or "infinity" (any case) at or after
// `from`, or npos.
size_t FindNanOrInf(const std::string& text, size_t from = 0) {
  size_t i = from;
  while (i < text.size()) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    std::string word = text.substr(i, end - i);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "nan" || word == "inf" || word == "infinity") return i;
    i = end;
  }
  return std::string::npos;
}

}  // namespace

std::string LineWithNanOrInf(const std::string& text, const std::vector<std::string>& answers) {
  std::string shown = text;
  for (const std::string& answer : answers) {
    // The console echoes at most 255 characters of an answer, and ends its
    // line there; a typed name stored in a record is shown again in the
    // listing, followed by blanks, cut to the listing's 13 or 14 columns.
    if (FindNanOrInf(answer) == std::string::npos) continue;
    for (size_t width : {size_t{255}, size_t{14}, size_t{13}}) {
      const std::string echo = answer.substr(0, width);
      for (size_t at = shown.find(echo); at != std::string::npos; at = shown.find(echo, at)) {
        const size_t after = at + echo.size();
        if (after < shown.size() && shown[after] != '\n' && shown[after] != ' ') {
          at = after;
          continue;
        }
        shown.erase(at, echo.size());
      }
    }
  }
  const size_t at = FindNanOrInf(shown);
  if (at == std::string::npos) return "";
  const size_t before = shown.rfind('\n', at);
  const size_t begin = before == std::string::npos ? 0 : before + 1;
  const size_t end = shown.find('\n', at);
  return shown.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace sono
