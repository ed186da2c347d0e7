// spkrtool: the driver file to and from spreadsheets and the driver files of
// other design tools (see kUsage).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "spkrtool/convert.h"
#include "spkrtool/driver_lists.h"

namespace {

constexpr char kUsage[] =
    "usage: spkrtool import CSV SPKRLIB\n"
    "       spkrtool export SPKRLIB CSV\n"
    "       spkrtool import-wdr SPKRLIB FILE.wdr...\n"
    "       spkrtool export-wdr SPKRLIB DIR\n"
    "       spkrtool import-tsv SPKRLIB FILE.tsv...\n"
    "       spkrtool export-tsv SPKRLIB FILE.tsv\n"
    "import and export convert between the driver file and a CSV spreadsheet.\n"
    "Import reads the columns manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,\n"
    "xmax_mm,sd_cm2,power_w,comment (further columns such as source are ignored),\n"
    "or the columns that export writes: the record's own units (vas_ft3, xmax_in,\n"
    "piston_diameter_in) and its alignment (vb_ft3, fb_hz, system_order,\n"
    "eq_frequency_hz, eq_damping) and spare bytes (spare_a, spare_b, hex).\n"
    "import replaces SPKRLIB.\n"
    "import-wdr appends the drivers of WDR driver files (a [Driver] section with\n"
    "Brand or Manufacturer, Model, Comment, Fs, Qes, Qms, Qts, Re, Xmax in m, Vas\n"
    "in m^3, Sd in m^2, Pe in W; decimal point or comma); export-wdr writes one\n"
    "file per driver into DIR, named after maker and model.\n"
    "import-tsv appends the drivers of tab-separated lists with the header row\n"
    "Manufacturer Model fs Qms Qes Qts Re Vas[l] Sd[cm2] Pmax[W] Xmax[mm];\n"
    "export-tsv writes such a list.\n"
    "On any error nothing is written.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const bool many = command == "import-wdr" || command == "import-tsv";
  const bool two = command == "import" || command == "export" || command == "export-wdr" || command == "export-tsv";
  if (!(two && args.size() == 2) && !(many && args.size() >= 2)) {
    if (command.empty()) {
      std::fputs("spkrtool: no command given\n", stderr);
    } else if (!two && !many) {
      std::fprintf(stderr, "spkrtool: unknown command %s\n", command.c_str());
    } else {
      std::fprintf(stderr, "spkrtool: %s needs %s\n", command.c_str(), many ? "SPKRLIB and one or more files" : "two files");
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  size_t count = 0;
  sono::Status status = sono::Status::Ok();
  const std::vector<std::string> files(args.begin() + 1, args.end());
  if (command == "import") status = sono::ImportCsv(args[0], args[1], &count);
  if (command == "export") status = sono::ExportCsv(args[0], args[1], &count);
  if (command == "import-wdr") status = sono::ImportWdrFiles(args[0], files, &count);
  if (command == "export-wdr") status = sono::ExportWdrFiles(args[0], args[1], &count);
  if (command == "import-tsv") status = sono::ImportTsvFiles(args[0], files, &count);
  if (command == "export-tsv") status = sono::ExportTsvFile(args[0], args[1], &count);
  if (!status.ok()) {
    std::fprintf(stderr, "spkrtool: %s; nothing was written\n", status.message().c_str());
    return 1;
  }
  const bool appended = many;
  const std::string& target = command == "import" || command.starts_with("export") ? args[1] : args[0];
  std::printf("spkrtool: %zu drivers %s %s\n", count, appended ? "appended to" : "written to", target.c_str());
  return 0;
}
