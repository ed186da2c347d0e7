// spkrtool: keeps the driver file in a spreadsheet.
//   spkrtool import CSV SPKRLIB   CSV rows to driver records (replaces SPKRLIB)
//   spkrtool export SPKRLIB CSV   driver records to CSV rows
#include <cstdio>
#include <string>

#include "spkrtool/convert.h"

namespace {

constexpr char kUsage[] =
    "usage: spkrtool import CSV SPKRLIB\n"
    "       spkrtool export SPKRLIB CSV\n"
    "Converts between the driver file and a CSV spreadsheet. Import reads the\n"
    "columns manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,\n"
    "power_w,comment (further columns such as source are ignored), or the\n"
    "columns that export writes: the record's own units (vas_ft3, xmax_in,\n"
    "piston_diameter_in) and its alignment (vb_ft3, fb_hz, system_order,\n"
    "eq_frequency_hz, eq_damping) and spare bytes (spare_a, spare_b, hex).\n"
    "On any error nothing is written.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4 || (command != "import" && command != "export")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  size_t count = 0;
  const sono::Status status =
      command == "import" ? sono::ImportCsv(argv[2], argv[3], &count) : sono::ExportCsv(argv[2], argv[3], &count);
  if (!status.ok()) {
    std::fprintf(stderr, "spkrtool: %s; nothing was written\n", status.message().c_str());
    return 1;
  }
  std::printf("spkrtool: %zu drivers written to %s\n", count, argv[3]);
  return 0;
}
