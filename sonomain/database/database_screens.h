// The driver database screens: menu, listing, loading, dual drivers,
// storing, editing, reports, alignment load/save.
#ifndef SONOMAIN_DATABASE_DATABASE_SCREENS_H_
#define SONOMAIN_DATABASE_DATABASE_SCREENS_H_

#include "sonomain/session/screen.h"

namespace sono {

Screen DatabaseMenu(Session& s);
Screen Listing(Session& s);
Screen Retrieval(Session& s);
Screen RecordDisplay(Session& s);
Screen DualDrivers(Session& s);
Screen StoreDriver(Session& s);
Screen EditDriver(Session& s);
Screen ReportsMenu(Session& s);
Screen AlignmentLoadSave(Session& s);

}  // namespace sono

#endif  // SONOMAIN_DATABASE_DATABASE_SCREENS_H_
