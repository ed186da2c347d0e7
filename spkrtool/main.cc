// spkrtool: the driver file to and from spreadsheets and the driver files of
// other design tools, the drivers in it found by maker or model, and
// drivers fitted from measured impedance curves (see kUsage and kOptions).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "records/database_location.h"
#include "records/locked_file.h"
#include "records/standard_output.h"
#include "records/option_table.h"
#include "records/version.h"
#include "spkrtool/convert.h"
#include "spkrtool/driver_lists.h"
#include "spkrtool/find.h"
#include "spkrtool/fit.h"

namespace {

constexpr char kUsage[] =
    "Usage: spkrtool import [--replace] CSV... SPKRLIB\n"
    "   or: spkrtool export SPKRLIB CSV\n"
    "   or: spkrtool import-wdr SPKRLIB FILE.wdr...\n"
    "   or: spkrtool export-wdr SPKRLIB DIR\n"
    "   or: spkrtool import-tsv SPKRLIB FILE.tsv...\n"
    "   or: spkrtool export-tsv SPKRLIB FILE.tsv\n"
    "   or: spkrtool find [--database SPKRLIB] WORD...\n"
    "   or: spkrtool find WORD SPKRLIB\n"
    "   or: spkrtool fit FREE.zma [--added-mass GRAMS LOADED.zma | --box LITRES BOXED.zma]\n"
    "                [--sd CM2 | --piston-diameter-in D] [--re OHMS]\n"
    "                [--csv CSV] [--store SPKRLIB --model M --maker K] [--xmax-mm MM] [--power-w W]\n"
    "   or: spkrtool --help | --version\n"
    "import and export convert between the driver file and a CSV spreadsheet.\n"
    "Import reads the columns manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,\n"
    "xmax_mm,sd_cm2,power_w,comment (further columns such as source are ignored),\n"
    "or the columns that export writes: the record's own units (vas_ft3, xmax_in,\n"
    "piston_diameter_in) and its alignment (vb_ft3, fb_hz, system_order,\n"
    "eq_frequency_hz, eq_damping) and spare bytes (spare_a, spare_b, hex).\n"
    "import appends the drivers of the CSV files, in their order, to SPKRLIB\n"
    "(making it when there is none); with --replace they take the place of the\n"
    "drivers SPKRLIB holds.\n"
    "import-wdr appends the drivers of WDR driver files (a [Driver] section with\n"
    "Brand or Manufacturer, Model, Comment, Fs, Qes, Qms, Qts, Re, Xmax in m, Vas\n"
    "in m^3, Sd in m^2, Pe in W; decimal point or comma); export-wdr writes one\n"
    "file per driver into DIR, named after maker and model.\n"
    "import-tsv appends the drivers of tab-separated lists with the header row\n"
    "Manufacturer Model fs Qms Qes Qts Re Vas[l] Sd[cm2] Pmax[W] Xmax[mm];\n"
    "export-tsv writes such a list.\n"
    "On any error nothing is written. An export to - goes to standard output.\n"
    "The imports wait a few seconds for a program that is changing SPKRLIB.\n"
    "find lists the record number, maker, model, Fs, Qts, Vas and Xmax of every\n"
    "driver whose maker or model holds each WORD (case ignored), in the file of\n"
    "--database, else $SONOBUILDER_DATABASE, else SPKRLIB of the current folder,\n"
    "else your own, $XDG_DATA_HOME/sonobuilder/SPKRLIB (~/.local/share/...; the\n"
    "installed starter database until a driver is stored in it); with two\n"
    "arguments of which the last is an existing file, that file is searched\n"
    "for the first. The list goes to standard output, the summary line to\n"
    "standard error. Exit status 0 when a driver was found, 1 when none was,\n"
    "2 on an error.\n"
    "fit reads impedance curves (ZMA files: frequency, ohms, phase) and fits\n"
    "Re, Fs, Qms, Qes and the voice coil to the free-air curve, the coil as a\n"
    "lossy inductance (Le, L2, R2) or a semi-inductance (Le, K, n), whichever\n"
    "fits better; a second curve with a mass added to the cone or in a closed\n"
    "box of known volume gives Mms, Cms and Bl, and with the cone area Vas. It\n"
    "prints them with the rms error of the fit; --csv writes the driver as a\n"
    "CSV file that import reads, --store appends it to SPKRLIB (both need the\n"
    "second curve and the cone area; Xmax and power are 0 unless given).\n";

constexpr sono::OptionRow kOptions[] = {
    {"--replace", "", "import only: replace the drivers of SPKRLIB"},
    {"--database", "SPKRLIB", "the driver file to search, or in place of the\nSPKRLIB argument of the other commands"},
    {"--added-mass", "GRAMS FILE", "fit: the curve with GRAMS added to the cone"},
    {"--box", "LITRES FILE", "fit: the curve in a closed box of LITRES"},
    {"--sd", "CM2", "fit: the cone area"},
    {"--piston-diameter-in", "D", "fit: the cone area as a piston diameter in inches"},
    {"--re", "OHMS", "fit: Re as measured, held instead of fitted"},
    {"--csv", "CSV", "fit: the driver as a CSV file that import reads (- for\nstandard output)"},
    {"--store", "SPKRLIB", "fit: the driver appended to SPKRLIB, with --model M\nand --maker K"},
    {"--xmax-mm", "MM", "fit: Xmax to store (0 unless given)"},
    {"--power-w", "W", "fit: the power rating to store (0 unless given)"},
    {"-h, --help", "", "this text"},
    {"--version", "", "the version"},
};

struct Command {
  const char* name;
  size_t min_args;
  size_t max_args;
  const char* args;  // what it needs, for the error
};
constexpr size_t kMany = ~size_t{0};
constexpr Command kCommands[] = {
    {"import", 2, kMany, "one or more CSV files and SPKRLIB"},
    {"export", 2, 2, "SPKRLIB and CSV"},
    {"import-wdr", 2, kMany, "SPKRLIB and one or more files"},
    {"export-wdr", 2, 2, "SPKRLIB and DIR"},
    {"import-tsv", 2, kMany, "SPKRLIB and one or more files"},
    {"export-tsv", 2, 2, "SPKRLIB and FILE.tsv"},
    {"find", 1, kMany, "one or more words"},
};

// "1 driver", "2 drivers".
std::string Drivers(size_t n) { return std::to_string(n) + (n == 1 ? " driver" : " drivers"); }

int UsageError(const std::string& what) {
  std::fprintf(stderr, "spkrtool: %s (see --help)\n", what.c_str());
  return 2;
}

// find: the words, and where to look for them. 0 found, 1 none found, 2 an
// error, as grep.
int Find(std::vector<std::string> words, std::string database) {
  if (database.empty()) {
    // "find TEXT FILE": the older form, kept when its last argument names a
    // file that is there.
    struct stat st;
    if (words.size() == 2 && ::stat(words[1].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      database = words[1];
      words.pop_back();
    } else {
      const sono::DatabaseLocation location = sono::FindDatabase("");
      if (const std::string said = location.Said(); !said.empty()) std::fprintf(stderr, "spkrtool: %s\n", said.c_str());
      database = location.ReadPath();
    }
  }
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  sono::MappedFile file;
  sono::Status status = file.Open(database);
  std::optional<std::string> partial;
  if (status.ok()) partial = sono::PartialRecordProblem(database, file.bytes().size());
  if (!status.ok() || partial) {
    std::fprintf(stderr, "spkrtool: %s\n", status.ok() ? partial->c_str() : status.message().c_str());
    return 2;
  }
  const std::vector<sono::FoundDriver> found = sono::FindDrivers(file.bytes(), sono::DriverQuery(text));
  if (found.empty()) {
    std::fprintf(stderr, "spkrtool: no driver in %s has \"%s\" in its maker or model\n", database.c_str(),
                 text.c_str());
    return 1;
  }
  const std::string table = sono::FoundDriversTable(found);
  if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "spkrtool: could not write the list: %s\n", std::strerror(errno));
    return 2;
  }
  std::fprintf(stderr, "spkrtool: %s found in %s\n", Drivers(found.size()).c_str(), database.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sono::IgnoreFileSizeSignal();  // over a file-size limit: "File too large"
  sono::WatchStandardOutput("spkrtool");
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs((kUsage + sono::FormatOptions(kOptions, 29)).c_str(), stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("spkrtool (SONOBUILDER) %s\n", sono::kSuiteVersion);
    return 0;
  }
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  if (command.empty()) return UsageError("no command given");
  if (command == "fit") return sono::FitCommand(args);
  const auto replace_flag = std::find(args.begin(), args.end(), "--replace");
  const bool replace = replace_flag != args.end();
  if (replace) {
    if (command != "import") return UsageError("--replace is an option of import only");
    args.erase(replace_flag);
  }
  std::string database;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--database") {
      if (it + 1 == args.end()) return UsageError("--database needs a file");
      database = *(it + 1);
      it = args.erase(it, it + 2);
    } else if (it->starts_with("--database=")) {
      database = it->substr(11);
      if (database.empty()) return UsageError("--database needs a file");
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  // For the other commands --database stands where they take SPKRLIB: last
  // for import, first for the rest.
  if (!database.empty() && command != "find") args.insert(command == "import" ? args.end() : args.begin(), database);
  const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return command == c.name; });
  if (known == std::end(kCommands)) return UsageError("unknown command " + command);
  if (args.size() < known->min_args || args.size() > known->max_args) {
    return UsageError(command + " needs " + known->args);
  }
  if (command == "find") return Find(args, database);

  size_t count = 0, total = 0;
  sono::Status status = sono::Status::Ok();
  const std::vector<std::string> files(args.begin() + 1, args.end());
  if (command == "import") {
    status = sono::ImportCsv(std::vector<std::string>(args.begin(), args.end() - 1), args.back(), &count,
                             replace ? sono::ImportMode::kReplace : sono::ImportMode::kAppend, &total);
  }
  if (command == "export") status = sono::ExportCsv(args[0], args[1], &count);
  if (command == "import-wdr") status = sono::ImportWdrFiles(args[0], files, &count, &total);
  if (command == "export-wdr") status = sono::ExportWdrFiles(args[0], args[1], &count);
  if (command == "import-tsv") status = sono::ImportTsvFiles(args[0], files, &count, &total);
  if (command == "export-tsv") status = sono::ExportTsvFile(args[0], args[1], &count);
  if (!status.ok()) {
    std::fprintf(stderr, "spkrtool: %s; nothing was written\n", status.message().c_str());
    return 1;
  }
  const std::string& target = command == "import" ? args.back() : command.starts_with("export") ? args[1] : args[0];
  if (command.starts_with("import")) {
    // What the database holds now, other programs' drivers included.
    std::printf("spkrtool: %s %s %s, which holds %s now\n", Drivers(count).c_str(),
                replace ? "written to" : "appended to", target.c_str(), Drivers(total).c_str());
  } else {
    // An export to standard output keeps the summary out of the data.
    std::fprintf(target == "-" ? stderr : stdout, "spkrtool: %s written to %s\n", Drivers(count).c_str(),
                 target.c_str());
  }
  return 0;
}
