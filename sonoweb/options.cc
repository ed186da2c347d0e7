#include "sonoweb/options.h"

#include <charconv>

#include "records/option_table.h"

namespace sono {

namespace {

// Every option of sonoweb, as --help shows it.
const std::vector<OptionRow>& WebOptions() {
  static const std::string port_help =
      "the port (default " + std::to_string(kDefaultPort) + "; 0 takes any free port)";
  static const std::vector<OptionRow> kRows = {
      {"--port", "N", port_help.c_str()},
      {"--listen", "ADDR", "the address to listen on (default 127.0.0.1, this machine only)"},
      {"--database", "PATH", "the driver database (default: see below)"},
      {"-h, --help", "", "this text"},
      {"--version", "", "the version of the program"},
  };
  return kRows;
}

}  // namespace

Status ParseWebOptions(const std::vector<std::string>& args, ServerOptions* o, bool* help) {
  *help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    const bool has_value = name.find('=') != std::string::npos;
    if (has_value) {
      value = name.substr(name.find('=') + 1);
      name = name.substr(0, name.find('='));
    }
    if ((name == "--help" || name == "-h") && !has_value) {
      *help = true;
      continue;
    }
    if (name != "--port" && name != "--listen" && name != "--database") {
      return Status::Error("unknown option " + args[i] + " (see --help)");
    }
    if (!has_value) {
      if (i + 1 >= args.size()) return Status::Error(name + " needs a value");
      value = args[++i];
    }
    if (name == "--port") {
      int port = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return Status::Error("--port must be a whole number from 0 to 65535 (it is \"" + value + "\")");
      }
      o->port = port;
    } else if (value.empty()) {
      return Status::Error(name + " needs a value");
    } else if (name == "--listen") {
      o->listen = value;
    } else {
      o->database = value;
    }
  }
  return Status::Ok();
}

std::string WebHelpText() {
  return "Usage: sonoweb [--port N] [--listen ADDR] [--database PATH]\n"
         "The box designer as a page in the browser, with its JSON API.\n\n" +
         FormatOptions(WebOptions(), 19) +
         "The database is --database, else $SONOBUILDER_DATABASE, else SPKRLIB of the\n"
         "current folder, else your own, $XDG_DATA_HOME/sonobuilder/SPKRLIB\n"
         "(~/.local/share/sonobuilder/SPKRLIB), read as the installed starter database\n"
         "until the first driver or alignment is stored, which makes it from a copy.\n"
         "Open the address it prints in a browser; Ctrl+C stops it. On an address\n"
         "others reach, that address holds the token that changes of the database need.\n";
}

}  // namespace sono
