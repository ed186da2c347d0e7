// dbmerge: brings the drivers of an update file (DATAUP.DAT, same record
// layout) into the driver database SPKRLIB, either appended after the
// database's own records (new model numbers only) or written over them from
// record 1 on.
#ifndef DBMERGE_DBMERGE_H_
#define DBMERGE_DBMERGE_H_

#include <string>

#include "console/console.h"

namespace sono {

struct MergeFiles {
  // The database; the program uses "SPKRLIB" in the current directory.
  std::string database = "SPKRLIB";
  // The update file is the typed path followed directly by "DATAUP.DAT". A
  // relative result is taken from this folder; empty: the current directory.
  std::string base_dir;
};

// The whole program: path screen, counts and menu, then one merge or quit.
// Returns the exit status: 0, or 1 when a missing or damaged file or an I/O
// error stopped it (the screen says which, and what reached the database).
int RunDbmerge(Console& console, const MergeFiles& files);

}  // namespace sono

#endif  // DBMERGE_DBMERGE_H_
