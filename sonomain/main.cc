// sonomain: wires the real console, printer and shell to the screens.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "records/standard_output.h"
#include "sonomain/session/screen.h"

int main(int argc, char** argv) {
  sono::WatchStandardOutput("sonomain");
  std::vector<std::string> args(argv + 1, argv + argc);
  sono::CommonOptions options;
  sono::Status status = sono::ParseCommonOptions(&args, &options);
  std::string results_csv;
  // Stops at the first argument it cannot take, so that one is named in the message.
  for (size_t i = 0; status.ok() && i < args.size(); ++i) {
    // Needs a following argument; as the last word, --results-csv ends up in the unknown option
    // branch.
    if (args[i] == "--results-csv" && i + 1 < args.size()) {
      results_csv = args[++i];
    } else if (args[i].rfind("--results-csv=", 0) == 0) {
      // 14 is the length of "--results-csv=". With nothing after the sign the path is empty, which
      // means that no results file is written.
      results_csv = args[i].substr(14);
    } else {
      status = sono::Status::Error("unknown option " + args[i]);
    }
  }
  if (status.ok() && options.version) return sono::PrintVersion("sonomain");
  if (options.help || !status.ok()) {
    if (!status.ok()) std::fprintf(stderr, "sonomain: %s\n", status.message().c_str());
    std::vector<sono::OptionRow> rows = sono::CommonOptionRows();
    // Goes in ahead of the last two common rows, so CommonOptionRows must return at least two.
    rows.insert(rows.end() - 2, {"--results-csv", "FILE", "write the results of every simulation run to FILE"});
    std::fprintf(status.ok() ? stdout : stderr,
                 "Usage: sonomain [options]\n"
                 "Loudspeaker box design from a woofer's Thiele/Small parameters.\n\n%s",
                 sono::FormatOptions(rows).c_str());
    // Help that was asked for goes to standard output with exit code 0; after a wrong option the
    // same text goes to standard error with 2.
    return status.ok() ? 0 : 2;
  }
  // Session holds references to the printer and the shell, so both are made out here, where they
  // outlive it.
  std::unique_ptr<sono::Printer> printer = sono::MakePrinter(options.printer);
  sono::UserShell shell;
  return sono::RunConsoleProgram(sono::MakeConsole(options), [&](sono::Console& console) {
    sono::Session session(console, *printer, shell);
    session.results_csv = results_csv;
    sono::Run(session);
    return 0;
  });
}
