// dborder: wires the real console to the database sort tool, on SPKRLIB
// and SPKRLIB.SRT in the current directory.
#include "app/app.h"
#include "dborder/dborder.h"

int main(int argc, char** argv) {
  const sono::ToolInfo info{
      "dborder", "Writes SPKRLIB.SRT, a sorted copy of SPKRLIB in this folder without its deleted records.\n", false};
  return sono::ToolMain(argc, argv, info,
                        [](sono::Console& console) { return sono::RunDborder(console, sono::SortFiles{}); });
}
