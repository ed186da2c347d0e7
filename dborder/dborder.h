// dborder: writes a copy of the driver database SPKRLIB, sorted by
// manufacturer and model number and without the deleted records, to
// SPKRLIB.SRT. It asks nothing and only reads SPKRLIB.
#ifndef DBORDER_DBORDER_H_
#define DBORDER_DBORDER_H_

#include <string>

#include "console/console.h"

namespace sono {

struct SortFiles {
  std::string database = "SPKRLIB";
  std::string sorted = "SPKRLIB.SRT";
};

// The whole program. Returns the exit status: 0, or 1 when no copy was
// written (a missing or empty database, or an I/O error; the screen says
// which). The copy is built beside `sorted` and renamed over it at the end,
// so it holds exactly the sorted records and an old copy stays whole until
// then.
int RunDborder(Console& console, const SortFiles& files);

}  // namespace sono

#endif  // DBORDER_DBORDER_H_
