// For tests: a session on a scripted console, a memory printer and a shell
// that only counts its runs.
#ifndef SONOMAIN_SESSION_TEST_SESSION_H_
#define SONOMAIN_SESSION_TEST_SESSION_H_

#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "printing/printer.h"
#include "printing/shell.h"
#include "sonomain/session/session.h"
#include "testing/test_support.h"

namespace sono {

class CountingShell : public CommandShell {
 public:
  Status Run(Console&) override {
    ++runs;
    return Status::Ok();
  }
  int runs = 0;
};

struct TestSession {
  explicit TestSession(std::vector<std::string> answers = {}) : console(std::move(answers)) {}
  ScriptedConsole console;
  MemoryPrinter printer;
  CountingShell shell;
  Session session{console, printer, shell};
  DesignState& state = session.state;
};

}  // namespace sono

#endif  // SONOMAIN_SESSION_TEST_SESSION_H_
