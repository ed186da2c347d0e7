#include "records/curve_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "records/locked_file.h"

namespace sono {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// The words of a data line between its separators.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A decimal number with an optional sign; nothing for other text, infinities
// and NaN.
bool ParseWord(std::string_view word, double* value) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word[0] == '+') return false;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return error == std::errc() && end == word.data() + word.size() && std::isfinite(*value);
}

// A comment line that names the third column group delay; *seconds tells
// whether it is given in seconds rather than milliseconds.
bool SpeaksOfDelay(std::string_view comment, bool* seconds) {
  const std::string lower = Lower(comment);
  if (lower.find("delay") == std::string::npos) return false;
  const bool ms = lower.find("ms") != std::string::npos;  // "ms", "msec"
  *seconds = !ms && (lower.find("(s)") != std::string::npos || lower.find("[s]") != std::string::npos ||
                     lower.find("sec") != std::string::npos);
  return true;
}

std::string Number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", value);
  return buf;
}

}  // namespace

Status ParseCurve(std::string_view text, CurveKind kind, Curve* out) {
  Curve curve;
  bool delay_in_seconds = false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    const std::string where = "line " + std::to_string(line_number) + ": ";
    const bool before_data = curve.points.empty();
    if (line[0] == '*' || (before_data && (std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '"'))) {
      bool seconds = false;
      if (before_data && SpeaksOfDelay(line, &seconds)) {
        curve.group_delay = true;
        delay_in_seconds = seconds;
      }
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.size() != 3) {
      return Status::Error(where + std::to_string(words.size()) +
                           (words.size() == 1 ? " value" : " values") +
                           " where frequency, magnitude and " + (curve.group_delay ? "group delay" : "phase") +
                           " are expected");
    }
    CurvePoint p;
    double* fields[] = {&p.hz, &p.magnitude, &p.third};
    for (size_t i = 0; i < 3; ++i) {
      if (!ParseWord(words[i], fields[i])) {
        return Status::Error(where + "\"" + std::string(words[i]) + "\" is not a number");
      }
    }
    if (p.hz <= 0) return Status::Error(where + "the frequency " + std::string(words[0]) + " is not above 0 Hz");
    if (kind == CurveKind::kImpedance && p.magnitude <= 0) {
      return Status::Error(where + "the impedance " + std::string(words[1]) + " is not above 0 ohms");
    }
    if (curve.group_delay && delay_in_seconds) p.third *= 1000;
    if (!before_data && p.hz <= curve.points.back().hz) {
      // One repeated last point is dropped; a repeat followed by more data is
      // refused below when the next point comes.
      if (p.hz == curve.points.back().hz && text.find_first_not_of(" \t\r\n") == std::string_view::npos) break;
      return Status::Error(where + "the frequency " + std::string(words[0]) +
                           " Hz is not above the one before it; frequencies must rise");
    }
    curve.points.push_back(p);
  }
  if (curve.points.empty()) return Status::Error("no data: not one line of frequency, magnitude and phase");
  *out = std::move(curve);
  return Status::Ok();
}

Status ReadCurveFile(const std::string& path, CurveKind kind, Curve* out) {
  std::string bytes;
  if (Status s = ReadWholeFile(path, &bytes); !s.ok()) return s;
  if (Status s = ParseCurve(bytes, kind, out); !s.ok()) return Status::Error(path + " " + s.message());
  return Status::Ok();
}

std::string CurveText(const Curve& curve, CurveKind kind, const std::vector<std::string>& header) {
  std::string text;
  for (const std::string& line : header) text += "* " + line + "\n";
  const char* magnitude = kind == CurveKind::kImpedance ? "Impedance(ohm)" : "SPL(dB)";
  text += std::string("* Freq(Hz)\t") + magnitude + (curve.group_delay ? "\tGroup delay(ms)\n" : "\tPhase(deg)\n");
  for (const CurvePoint& p : curve.points) {
    text += Number(p.hz) + "\t" + Number(p.magnitude) + "\t" + Number(p.third) + "\n";
  }
  return text;
}

Status WriteCurveFile(const std::string& path, const Curve& curve, CurveKind kind,
                      const std::vector<std::string>& header) {
  return ReplaceFile(path, CurveText(curve, kind, header));
}

}  // namespace sono
