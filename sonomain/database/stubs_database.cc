// Placeholders until the database screens land; the owner deletes this file.
#include "sonomain/database/database_screens.h"

namespace sono {

Screen DatabaseMenu(Session&) { return Screen::kStartNewDesign; }
Screen Listing(Session&) { return Screen::kDatabaseMenu; }
Screen Retrieval(Session&) { return Screen::kDatabaseMenu; }
Screen RecordDisplay(Session&) { return Screen::kDatabaseMenu; }
Screen DualDrivers(Session&) { return Screen::kBeginDesign; }
Screen StoreDriver(Session&) { return Screen::kDatabaseMenu; }
Screen EditDriver(Session&) { return Screen::kDatabaseMenu; }
Screen ReportsMenu(Session&) { return Screen::kDatabaseMenu; }
Screen AlignmentLoadSave(Session&) { return Screen::kOutputMenu; }

}  // namespace sono
