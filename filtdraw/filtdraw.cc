#include "filtdraw/filtdraw.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "records/number_format.h"

namespace sono {

namespace {

constexpr float kPi = 3.1415927f;

// Writes text at (row, col) and blanks out the rest of that row, so that a
// shorter value does not leave the tail of the previous pass's longer one
// behind (the screen is never cleared between passes). Text that already
// runs past column 80 wraps as usual. Ends with a line end.
void PrintOver(Console& console, int row, int col, std::string_view text) {
  console.Locate(row, col);
  console.Print(text);
  if (console.row() == row && console.col() <= Console::kCols) {
    console.Print(std::string(Console::kCols + 1 - console.col(), ' '));
  }
  console.NewLine();
}

constexpr int kRefusalRow = 9;  // right of the diagram, below the prompts

// One of the three prompts at row `row`, column 45; 0 keeps `*value`, which
// is then echoed at column 75 of the same row. An answer that is not a
// number is refused and asked for again at the same place, so that the
// refusal and the repeated prompt do not run down over the diagram.
void AskValue(Console& console, int row, std::string_view prompt, float* value) {
  std::optional<float> typed;
  bool refused = false;
  for (;;) {
    console.Locate(row, 45);
    typed = ParseNumber(console.InputText(prompt, Ask::kQuestion));
    if (typed) break;
    PrintOver(console, kRefusalRow, 45, "Please type a number.");
    // Rub out the refused answer, so that the next one is not typed over
    // its tail ("5" over "abc" would read "5bc").
    PrintOver(console, row, 76, "");
    refused = true;
  }
  if (refused) PrintOver(console, kRefusalRow, 45, "");
  if (*typed != 0) *value = *typed;
  PrintOver(console, row, 75, FormatNumber(*value));
}

}  // namespace

EqualizerResistors ComputeEqualizerResistors(const EqualizerInputs& inputs) {
  const float d = inputs.damping_d;
  const float f = inputs.centre_frequency_hz;
  const float cf = inputs.capacitor_uf * std::pow(10.0f, -6.0f);  // farads
  EqualizerResistors r;
  r.r1_ohms = (d / ((kPi * f) * cf)) * 0.25f;
  r.r2_ohms = 1.0f / (((kPi * d) * f) * cf);
  return r;
}

std::string FormatOhms(float ohms) {
  // With all inputs non-zero and finite, only overflow (to infinity) or
  // underflow (to zero) of a single can spoil a result; a quotient of
  // finite values by zero or infinity is never NaN, but guard it anyway.
  if (std::isinf(ohms)) return "too large";
  if (ohms == 0) return "too small";
  if (std::isnan(ohms)) return "not computable";
  return FormatNumber(ohms);
}

void RunFiltdraw(Console& console) {
  EqualizerInputs inputs;
  console.SelectGraphicsScreen("diagram");
  console.Locate(2, 20);
  console.PrintLine("2nd ORDER EQUALIZER CIRCUIT DIAGRAM");
  console.Locate(4, 20);
  console.PrintLine(" for equalized loudspeaker systems");
  for (;;) {
    AskValue(console, 6, "D (Damping factor [.2--1.414]", &inputs.damping_d);
    AskValue(console, 7, "EQ Center frequency, Hz.)    ", &inputs.centre_frequency_hz);
    AskValue(console, 8, "C (Capactor value, uF)       ", &inputs.capacitor_uf);
    EqualizerResistors r = ComputeEqualizerResistors(inputs);
    PrintOver(console, 10, 50, "R1= " + FormatOhms(r.r1_ohms) + " Ohms");
    PrintOver(console, 11, 50, "R2= " + FormatOhms(r.r2_ohms) + " Ohms");
    DrawEqualizerDiagram(console);
  }
}

}  // namespace sono
