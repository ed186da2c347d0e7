#include "app/app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/plain_console.h"
#include "console/terminal_console.h"
#include "records/locked_file.h"
#include "records/standard_output.h"
#include "records/version.h"

namespace sono {

Status ParseCommonOptions(std::vector<std::string>* args, CommonOptions* options) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& arg = (*args)[i];
    auto value_of = [&](const std::string& name, std::string* out) -> std::optional<Status> {
      if (arg == name) {
        if (i + 1 >= args->size()) return Status::Error(name + " needs a value");
        *out = (*args)[++i];
        return Status::Ok();
      }
      if (arg.rfind(name + "=", 0) == 0) {
        *out = arg.substr(name.size() + 1);
        return Status::Ok();
      }
      return std::nullopt;
    };
    std::optional<Status> taken;
    if (arg == "--plain") {
      options->plain = true;
    } else if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if ((taken = value_of("--screen-log", &options->screen_log)) ||
               (taken = value_of("--save-graphics", &options->graphics_dir)) ||
               (taken = value_of("--printer", &options->printer))) {
      if (!taken->ok()) return *taken;
    } else {
      rest.push_back(arg);
    }
  }
  if (options->printer.empty() || options->printer == "|") return Status::Error("--printer needs a file or |COMMAND");
  *args = std::move(rest);
  return Status::Ok();
}

std::vector<OptionRow> CommonOptionRows(bool with_printer) {
  std::vector<OptionRow> rows = {
      {"--plain", "", "plain text on stdout, no terminal control (also when not a terminal)"}};
  if (with_printer) {
    rows.insert(rows.end(), {{"--printer=PATH", "", "append printouts to PATH (default LPT1.PRN in this folder)"},
                             {"--printer=FILE.pdf", "", "write the printouts as PDF pages"},
                             {"--printer='|CMD'", "", "send each printout to a command, such as '|lp'"}});
  }
  rows.insert(rows.end(), {{"--save-graphics", "DIR",
                            "write every graphics screen as a PNG into DIR, named by\n"
                            "what it shows and numbered (bode-001.png, diagram-002.png)"},
                           {"--screen-log", "FILE", "append the 25x80 screen to FILE at every prompt and at exit"},
                           {"-h, --help", "", "this text"},
                           {"--version", "", "the version of the program"}});
  return rows;
}

std::unique_ptr<Console> MakeConsole(const CommonOptions& options) {
  std::unique_ptr<Console> console;
  bool terminal = !options.plain && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (terminal) {
    if (std::optional<std::string> why = TerminalUnusable()) {
      std::fprintf(stderr, "%s: %s; using plain text.\n", program_invocation_short_name, why->c_str());
      terminal = false;
    }
  }
  if (terminal) {
    console = MakeTerminalConsole();
  } else {
    console = std::make_unique<PlainConsole>(STDIN_FILENO, stdout);
  }
  console->set_screen_log(options.screen_log);
  console->set_graphics_dir(options.graphics_dir);
  return console;
}

int RunConsoleProgram(std::unique_ptr<Console> console, const std::function<int(Console&)>& body) {
  IgnoreFileSizeSignal();
  int status = 0;
  bool closed = false;
  try {
    status = body(*console);
  } catch (const InputClosed&) {
    closed = true;
    status = 1;
  }
  console->LogScreen(closed ? "end of input" : "exit");
  const std::string output_failure = console->output_failure();
  console.reset();  // gives the terminal back before anything goes to stderr
  if (closed) std::fprintf(stderr, "%s: end of input, stopping.\n", program_invocation_short_name);
  if (!output_failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, output_failure.c_str());
    status = 1;
  }
  return status;
}

int PrintVersion(const char* program) {
  std::printf("%s (SONOBUILDER) %s\n", program, kSuiteVersion);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ToolMain(int argc, char** argv, const ToolInfo& info, const std::function<int(Console&)>& body) {
  WatchStandardOutput(info.name);
  std::vector<std::string> args(argv + 1, argv + argc);
  CommonOptions options;
  Status status = ParseCommonOptions(&args, &options);
  if (status.ok() && !args.empty()) status = Status::Error("unknown option " + args[0]);
  if (status.ok() && options.version) return PrintVersion(info.name);
  if (options.help || !status.ok()) {
    if (!status.ok()) std::fprintf(stderr, "%s: %s\n", info.name, status.message().c_str());
    std::fprintf(status.ok() ? stdout : stderr, "Usage: %s [options]\n%s\n%s", info.name, info.description,
                 FormatOptions(CommonOptionRows(info.prints)).c_str());
    return status.ok() ? 0 : 2;
  }
  return RunConsoleProgram(MakeConsole(options), body);
}

}  // namespace sono
