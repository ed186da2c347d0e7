// How a design pass refuses degenerate driver values: one line that names
// the value, then back to where the driver can be corrected.
#ifndef SONOMAIN_SESSION_REFUSAL_H_
#define SONOMAIN_SESSION_REFUSAL_H_

#include "records/status.h"
#include "sonomain/session/screen.h"

namespace sono {

// Shows `why` and waits for RETURN; a hand-typed driver is then typed again
// (BeginDesign), a database driver goes back to the opening screen, from
// where its record can be edited.
Screen RefuseDriver(Session& s, const Status& why);

}  // namespace sono

#endif  // SONOMAIN_SESSION_REFUSAL_H_
