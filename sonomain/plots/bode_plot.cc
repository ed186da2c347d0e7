// The Bode plot: relative response from +5 dB to -15 dB, with the -3 dB and
// -10 dB points and the hump above 0 dB found by a scan of the results.
#include <cmath>

#include "model/plot_scan.h"
#include "model/simulation.h"
#include "sonomain/plots/plot_frame.h"
#include "sonomain/plots/plot_screens.h"

namespace sono {

namespace {

// One text row per dB on the labels; the curve's own scale below is close
// to it but not the same.
constexpr const char* kLevelLabels[] = {"+5dB", "+4", "+3", "+2", "+1", " 0", "-1",
                                        "-2",   "-3", "-4", "-5", "-6", "-7", "-8",
                                        "-9",   "-10", "-11", "-12", "-13", "-14", "-15"};

// y of a response in dB: +5 dB at 3.5, 0 dB at about 43.2, -15 dB at about
// 162. Worked in double and kept as a single.
float ResponseY(float db) { return static_cast<float>(43.23684211 - 7.94736842 * static_cast<double>(db)); }

void DashedLine(GraphicsScreen& g, int y) {
  for (int k = 1; k <= 600; k += 5) g.Line(k + 23, y, k + 25, y);
}

class BodeSteps : public PlotSteps {
 public:
  void DrawScale(Session& s) override {
    Console& con = s.console;
    GraphicsScreen& g = con.graphics();
    int row = 1;
    for (const char* label : kLevelLabels) {
      con.Locate(row++, 1);
      con.Print(label);
    }
    for (int y = 3; y <= 166; y += 8) g.Line(27, y, 34, y);
    g.Line(23, 43, 635, 43);  // 0 dB
    DashedLine(g, 67);        // -3 dB
    DashedLine(g, 123);       // -10 dB
  }

  void AtFrequency(Session& s, int f, float plot_x) override {
    DesignState& d = s.state;
    ScanBodeAt(d, f);
    const float y = ResponseY(d.RelativeResponseDb[f]);
    if (MarkShown(plot_x, y)) DrawCrossMark(s.console.graphics(), plot_x, y);
  }

  void LegendAndWait(Session& s) override {
    Console& con = s.console;
    const DesignState& d = s.state;
    const float order = d.SystemOrder;
    LegendItem(con, 3, 7, "The -3 dB point is ", d.ThreeDbPoint, " Hz.");
    LegendItem(con, 4, 7, " and the - 10 dB point is ", d.TenDbPoint, " Hz.");
    LegendItem(con, 5, 7, " with a ", d.HumpDb, " dB. hump.");
    LegendItem(con, 7, 7, "Vb=", d.Vb, "Ft^3");
    if (!IsClosedBox(order)) LegendItem(con, 8, 7, "Fb=", d.Fb, "Hz.");
    LegendItem(con, 10, 7, "Order=", order);
    if (HasEqualizer(order)) LegendItem(con, 11, 7, "EQ at", d.EqFrequency, "Hz.");
    if (HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order)) LegendItem(con, 12, 7, "D=", d.EqDamping);
    con.Locate(24, 1);
    (void)con.InputLine("( Bode Plot )             Press RETURN to continue.               TALVEN ");
  }
};

}  // namespace

Screen BodePlot(Session& s) {
  // The Bode choice, and only it, starts the hump afresh.
  s.state.LastPlot = PlotKind::kBode;
  s.state.HumpDb = 0;
  BodeSteps steps;
  return DrawPlot(s, steps);
}

}  // namespace sono
