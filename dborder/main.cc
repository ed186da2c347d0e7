// dborder: wires the real console to the database sort tool, on SPKRLIB
// and SPKRLIB.SRT in the current directory.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/app.h"
#include "dborder/dborder.h"

namespace {

// The common options without the printer ones: this program prints nothing.
std::string OptionsHelp() {
  std::istringstream all(sono::CommonOptionsHelp());
  std::string help, line;
  while (std::getline(all, line)) {
    if (line.find("--printer") == std::string::npos) help += line + "\n";
  }
  return help;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  sono::CommonOptions options;
  sono::Status status = sono::ParseCommonOptions(&args, &options);
  if (status.ok() && !args.empty()) status = sono::Status::Error("unknown option " + args[0]);
  if (options.help || !status.ok()) {
    if (!status.ok()) std::fprintf(stderr, "dborder: %s\n", status.message().c_str());
    std::fprintf(status.ok() ? stdout : stderr,
                 "usage: dborder [options]\n"
                 "Writes SPKRLIB.SRT, a sorted copy of SPKRLIB in this folder without its deleted records.\n%s",
                 OptionsHelp().c_str());
    return status.ok() ? 0 : 2;
  }
  return sono::RunConsoleProgram(sono::MakeConsole(options), [](sono::Console& console) {
    return sono::RunDborder(console, sono::SortFiles{});
  });
}
