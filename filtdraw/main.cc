// filtdraw: wires the real console to the equalizer calculator.
#include "app/app.h"
#include "filtdraw/filtdraw.h"

int main(int argc, char** argv) {
  const sono::ToolInfo info{"filtdraw",
                            "Resistor values and circuit diagram of the second-order equalizer.\n"
                            "Runs until Ctrl+C or the end of its input.\n",
                            false};
  return sono::ToolMain(argc, argv, info, [](sono::Console& console) {
    sono::RunFiltdraw(console);
    return 0;
  });
}
