// Results tables on screen and printer, and the driver worksheet.
#ifndef SONOMAIN_OUTPUTS_PRINTOUTS_H_
#define SONOMAIN_OUTPUTS_PRINTOUTS_H_

#include "sonomain/session/screen.h"

namespace sono {

Screen ResultsTableScreen(Session& s);
Screen ResultsTablePrinter(Session& s);
Screen Worksheet(Session& s);

}  // namespace sono

#endif  // SONOMAIN_OUTPUTS_PRINTOUTS_H_
