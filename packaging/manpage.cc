// Writes a program's manual page from its own --help and --version, so that
// the page's synopsis, description and options are the ones the program
// prints; the sections --help has no room for (FILES, ENVIRONMENT, EXIT
// STATUS, EXAMPLES) come from a file of roff beside it.
//
//   sono_manpage PROGRAM SUMMARY SECTIONS.roff SEE,ALSO,PROGRAMS OUT.1
//
// The --help text is read as: "Usage: NAME ARGS" with its continuation lines
// (indented; "or: NAME ARGS" or "NAME ARGS" starts another synopsis line),
// paragraphs of description, and option lines, indented by one to four
// blanks and starting with "-", whose text stands after two blanks and goes
// on in lines indented by six blanks or more.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (::pclose(pipe) != 0) out.clear();
  return out;
}

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

size_t Indent(const std::string& line) { return line.find_first_not_of(' '); }

// Text as roff: backslashes and minus signs kept as typed, a leading dot or
// quote not taken for a request.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

bool IsOptionLine(const std::string& line) {
  const size_t indent = Indent(line);
  return indent >= 1 && indent <= 4 && line[indent] == '-';
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Month() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = std::strtoll(epoch, nullptr, 10);
  char text[32];
  std::strftime(text, sizeof text, "%B %Y", std::gmtime(&now));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: sono_manpage PROGRAM SUMMARY SECTIONS.roff SEE,ALSO OUT.1\n";
    return 2;
  }
  const std::string exe = argv[1], summary = argv[2], see_also = argv[4];
  const std::string name = exe.substr(exe.rfind('/') + 1);
  const std::string help = Output("'" + exe + "' --help");
  const std::string version = Output("'" + exe + "' --version");
  std::ifstream sections_file(argv[3]);
  std::stringstream sections;
  sections << sections_file.rdbuf();
  if (help.rfind("Usage: ", 0) != 0 || version.empty() || !sections_file) {
    std::cerr << "sono_manpage: no usable --help, --version or " << argv[3] << " for " << exe << "\n";
    return 1;
  }

  std::vector<std::string> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::vector<std::string> synopsis = {lines[0].substr(7)};
  size_t i = 1;
  for (; i < lines.size() && Indent(lines[i]) != std::string::npos && Indent(lines[i]) > 0 && !IsOptionLine(lines[i]);
       ++i) {
    const std::string text = Trim(lines[i]);
    if (text.rfind("or: ", 0) == 0) {
      synopsis.push_back(Trim(text.substr(4)));
    } else if (text.rfind(name + " ", 0) == 0) {
      synopsis.push_back(text);
    } else {
      synopsis.back() += " " + text;
    }
  }

  std::string description, options;
  bool in_option = false;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty()) {
      in_option = false;
      if (!description.empty() && !description.ends_with(".PP\n")) description += ".PP\n";
    } else if (IsOptionLine(line)) {
      const std::string text = Trim(line);
      const size_t gap = text.find("  ");
      options += ".TP\n.B " + Roff(text.substr(0, gap)) + "\n";
      if (gap != std::string::npos) options += Roff(Trim(text.substr(gap))) + "\n";
      in_option = true;
    } else if (in_option && Indent(line) >= 6) {
      options += Roff(Trim(line)) + "\n";
    } else {
      in_option = false;
      description += Roff(Trim(line)) + "\n";
    }
  }
  while (description.ends_with(".PP\n")) description.resize(description.size() - 4);

  std::string page = ".TH " + Upper(name) + " 1 \"" + Month() + "\" \"SONOBUILDER " +
                     Trim(version.substr(version.rfind(' ') + 1, version.find('\n') - version.rfind(' ') - 1)) +
                     "\" \"User Commands\"\n";
  page += ".nh\n.ad l\n";  // long option names are neither hyphenated nor spread out
  page += ".SH NAME\n" + Roff(name) + " \\- " + Roff(summary) + "\n";
  page += ".SH SYNOPSIS\n";
  for (size_t s = 0; s < synopsis.size(); ++s) {
    const std::string& usage = synopsis[s];
    const size_t blank = usage.find(' ');
    if (s > 0) page += ".br\n";
    page += ".B " + Roff(usage.substr(0, blank)) + "\n";
    if (blank != std::string::npos) page += Roff(Trim(usage.substr(blank))) + "\n";
  }
  page += ".SH DESCRIPTION\n" + description;
  page += ".SH OPTIONS\n" + options;
  page += sections.str();
  page += ".SH \"SEE ALSO\"\n";
  std::string list;
  for (size_t start = 0; start <= see_also.size();) {
    const size_t end = std::min(see_also.find(',', start), see_also.size());
    const std::string other = see_also.substr(start, end - start);
    if (!other.empty() && other != name) list += (list.empty() ? "" : ",\n") + std::string(".BR ") + Roff(other) + " (1)";
    start = end + 1;
  }
  page += list + "\n.PP\nThe manual of the whole suite is README.md in share/doc/sonobuilder of the installation (/usr/share/doc/sonobuilder from the Debian package).\n";

  std::ofstream out(argv[5], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "sono_manpage: cannot write " << argv[5] << "\n";
    return 1;
  }
  return 0;
}
