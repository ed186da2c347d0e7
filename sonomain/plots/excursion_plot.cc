// The excursion-limit plot: the highest SPL the driver reaches within its
// excursion and power limits (left scale, 90 to 125 dB) and the input power
// that gives it (right scale, 25 to 200 W).
#include <cmath>

#include "model/plot_scan.h"
#include "sonomain/plots/plot_frame.h"
#include "sonomain/plots/plot_screens.h"

namespace sono {

namespace {

struct ScaleLabel {
  int row;
  const char* spl;    // column 1
  const char* power;  // column 77
};
constexpr ScaleLabel kScaleLabels[] = {
    {1, "125dB", "200W"}, {2, "SPL", ""},    {4, "120", "175W"},  {7, "115", "150W"}, {10, "110", "125W"},
    {13, "105", "100W"},  {16, "100", " 75W"}, {19, " 95", " 50W"}, {22, " 90", " 25W"},
};

// Worked in double and kept as singles: 125 dB and 200 W at y 3, 90 dB and
// 25 W at y 170.
float SplY(float db) { return static_cast<float>(599.4285714 - 4.77142857 * static_cast<double>(db)); }
float PowerY(float w) { return static_cast<float>(193.8571429 - 0.95428571 * static_cast<double>(w)); }

// Where the key symbols stand in the blanks of the row-24 text.
constexpr float kSplKeyX = 12, kPowerKeyX = 79, kKeyY = 187;

class ExcursionSteps : public PlotSteps {
 public:
  void DrawScale(Session& s) override {
    Console& con = s.console;
    GraphicsScreen& g = con.graphics();
    for (const ScaleLabel& label : kScaleLabels) {
      con.Locate(label.row, 1);
      con.Print(label.spl);
      if (*label.power) {
        con.Locate(label.row, 77);
        con.Print(label.power);
      }
    }
    for (int y = 3; y <= 166; y += 24) g.Line(27, y, 610, y);
    for (int y = 3; y <= 166; y += 12) g.Line(27, y, 34, y);
  }

  void AtFrequency(Session& s, int f, float plot_x) override {
    DesignState& d = s.state;
    const float power_w = d.MaxInputPowerW[f];
    const float spl_db = d.MaxSplDb[f];
    ScanExcursionAt(d, f);
    const float curve_y = SplY(spl_db);
    const float power_y = PowerY(power_w);
    GraphicsScreen& g = s.console.graphics();
    if (MarkShown(plot_x, curve_y)) DrawCrossMark(g, plot_x, curve_y);
    if (MarkShown(plot_x, power_y)) DrawBarredCrossMark(g, plot_x, power_y);
  }

  void LegendAndWait(Session& s) override {
    Console& con = s.console;
    const DesignState& d = s.state;
    LegendItem(con, 5, 6, "Pmin=", d.Pmin, "W.");
    LegendItem(con, 6, 6, "SPLmax=", d.SPLmax, "dB.");
    con.Locate(24, 1);
    con.Print("(  SPL &   POWER vs. FREQ.)  Press RETURN to continue.           TALVEN ");
    GraphicsScreen& g = con.graphics();
    DrawCrossMark(g, kSplKeyX, kKeyY);
    DrawBarredCrossMark(g, kPowerKeyX, kKeyY);
    con.Locate(24, 78);
    (void)con.InputLine(" ");
  }
};

}  // namespace

Screen ExcursionPlot(Session& s) {
  s.state.LastPlot = PlotKind::kExcursionLimit;
  ExcursionSteps steps;
  return DrawPlot(s, steps);
}

}  // namespace sono
