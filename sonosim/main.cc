// sonosim: the design model of sonomain from the command line (see --help).
#include <cstdio>
#include <string>
#include <vector>

#include "records/locked_file.h"
#include "records/standard_output.h"
#include "sonosim/sonosim.h"

int main(int argc, char** argv) {
  sono::IgnoreFileSizeSignal();  // a full output file is an error, not the end
  sono::WatchStandardOutput("sonosim");
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string err;
  const int status = sono::RunSonosim(args, [](std::string_view piece) { sono::WriteStandardOutput(piece); }, &err);
  std::fputs(err.c_str(), stderr);
  return status;
}
