// The driver database as the API reads and writes it. Every request looks at
// SPKRLIB afresh, so a change another program made is seen at once; searches
// read the file once and keep an index of it until the file changes. The
// writes change one record or add one at the end and nothing else.
#ifndef SONOWEB_DRIVER_FILES_H_
#define SONOWEB_DRIVER_FILES_H_

#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "model/design_request.h"
#include "model/design_state.h"
#include "records/driver_record.h"
#include "records/status.h"
#include "sonoweb/request.h"

namespace sono {

struct NumberedRecord {
  int number;
  DriverRecord record;
};

// A page of the records not deleted whose manufacturer or model holds every
// word of `query` (case ignored; an empty query matches them all): at most
// `limit` of them from the `offset`th match on, in record order, and how
// many match in all. A missing database holds no records.
struct DriverPage {
  std::vector<NumberedRecord> drivers;
  int total = 0;
  // The file ends in a partial record (not listed): what every program says.
  std::optional<std::string> partial;
};
Status SearchDrivers(const std::string& database, const std::string& query, int offset, int limit, DriverPage* page);

// Record n. `missing` is set when the file does not hold it.
Status ReadDriverRecord(const std::string& database, int n, DriverRecord* record, bool* missing);

// A typed driver as a new record at the end of the file, with the alignment
// a new record starts with (1 ft^3, 20 Hz, order 4, 20 Hz, D factor 0), as
// sonomain stores one. *number is the record it became.
std::optional<RequestError> StoreDriver(const std::string& database, const DriverRequest& driver, int* number);

// The five alignment fields of the simulated design `d` over record n; every
// other byte of the file stays.
std::optional<RequestError> SaveAlignment(const std::string& database, int n, const DesignState& d);

}  // namespace sono

#endif  // SONOWEB_DRIVER_FILES_H_
