// sonoweb's command line: --port N, --listen ADDR, --database PATH, --help.
#ifndef SONOWEB_OPTIONS_H_
#define SONOWEB_OPTIONS_H_

#include <string>
#include <vector>

#include "records/status.h"
#include "sonoweb/server.h"

namespace sono {

// Every option as "--name VALUE" or "--name=VALUE"; *help is set by --help.
Status ParseWebOptions(const std::vector<std::string>& args, ServerOptions* options, bool* help);

std::string WebHelpText();

}  // namespace sono

#endif  // SONOWEB_OPTIONS_H_
