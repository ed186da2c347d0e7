// The user's command interpreter, run interactively on the real terminal.
#ifndef PRINTING_SHELL_H_
#define PRINTING_SHELL_H_

#include "console/console.h"
#include "records/status.h"

namespace sono {

class CommandShell {
 public:
  virtual ~CommandShell() = default;
  // Runs until the user leaves it; the console's screen is given up before
  // and restored after.
  virtual Status Run(Console& console) = 0;
};

// $SHELL, else /bin/sh, as a child process; waits for it.
class UserShell : public CommandShell {
 public:
  Status Run(Console& console) override;
};

}  // namespace sono

#endif  // PRINTING_SHELL_H_
