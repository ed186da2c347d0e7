// dbmerge: wires the real console to the database update tool, on SPKRLIB
// and the update file as seen from the current directory.
#include "app/app.h"
#include "dbmerge/dbmerge.h"

int main(int argc, char** argv) {
  const sono::ToolInfo info{"dbmerge", "Merges the drivers of an update file DATAUP.DAT into SPKRLIB in this folder.\n",
                            false};
  return sono::ToolMain(argc, argv, info,
                        [](sono::Console& console) { return sono::RunDbmerge(console, sono::MergeFiles{}); });
}
