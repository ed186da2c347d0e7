// Which driver database sonosim, spkrtool and sonoweb use, and the starter
// database of the installation they run from.
//
// The database is, in this order: the file of --database; the file of
// $SONOBUILDER_DATABASE; SPKRLIB of the current folder when there is one;
// else the user's own, $XDG_DATA_HOME/sonobuilder/SPKRLIB
// (~/.local/share/sonobuilder/SPKRLIB without XDG_DATA_HOME), when it is
// there or there is a starter database to make it from. Until the user's
// own is made, it reads as the starter database; the first write makes it
// as a copy of the starter database (MakeOwnDatabase). With neither, it is
// SPKRLIB of the current folder, there or not.
#ifndef RECORDS_DATABASE_LOCATION_H_
#define RECORDS_DATABASE_LOCATION_H_

#include <string>

#include "records/status.h"

namespace sono {

// The folder that holds the running program's bin/ folder: PREFIX of an
// installed copy (PREFIX/bin/sonosim), build/ of a built one.
std::string InstallationDir();

// PREFIX/share/sonobuilder/SPKRLIB of InstallationDir(); "" when there is
// none.
std::string StarterDatabase();

struct DatabaseLocation {
  enum class From { kOption, kEnvironment, kCurrentFolder, kOwn };
  std::string path;  // the database that is read and changed
  From from = From::kCurrentFolder;
  std::string starter;  // kOwn: the starter database, "" when there is none

  // The file to read now: `path`, or the starter database while the user's
  // own is not made.
  std::string ReadPath() const;
  // One line that names the file in use, for a database that is neither the
  // current folder's nor given by --database; "" for those.
  std::string Said() const;
};

// `option` is the value of --database, "" when it was not given.
DatabaseLocation FindDatabase(const std::string& option);

// Before the first write to the user's own database: its folder made and
// the starter database copied into place, under the database's lock.
// *said is the line that says so, "" when nothing had to be made.
Status MakeOwnDatabase(const DatabaseLocation& location, std::string* said);

}  // namespace sono

#endif  // RECORDS_DATABASE_LOCATION_H_
