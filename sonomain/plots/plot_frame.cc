/*
 * Draws a complete plot around the steps that one kind of plot supplies. DrawPlot resets the scan
 * results, draws the frame, lets the steps handle each whole frequency from 10 to 200 Hz, and then
 * has them show the legend and wait. LastPlot must be set before the call, because the picture
 * name is chosen from it. The configuration label stays in the session state after the plot.
 */
#include "sonomain/plots/plot_frame.h"

#include <cmath>

namespace sono {

namespace {

// Frequency labels of row 23 and the columns that put them under their grid
// lines.
struct AxisLabel {
  const char* text;
  int col;
};
constexpr AxisLabel kFrequencyLabels[] = {
    {"10", 4},  {"20", 20}, {"30", 30}, {"40", 37}, {"50", 42},    {"60", 46},
    {"70", 50}, {"8", 54},  {"9", 57},  {"100", 59}, {"200 Hz", 75},
};

// Near 200 Hz: the last grid line stands at this x, not at the curve's end.
constexpr float kGridX200 = 603;

void DrawAxes(GraphicsScreen& g) {
  g.Line(30, 170, 635, 170);  // frequency
  g.Line(30, 169, 30, 2);     // level
}

// Dotted vertical lines at 10, 20, ... 100 Hz and near 200 Hz: 3-pixel
// dashes every 12 pixels from y 4 to y 174.
void DrawFrequencyGrid(GraphicsScreen& g) {
  for (int y0 = 1; y0 <= 169; y0 += 12) {
    for (int n = 1; n <= 10; ++n) {
      // This is PlotX for 10n Hz: n = 2 gives 35 + 435 * 0.301 = 165.9.
      const float xn = 35.0f + 435.0f * (std::log(static_cast<float>(n)) / std::log(10.0f));
      g.Line(xn, y0 + 3, xn, y0 + 5);
    }
    g.Line(kGridX200, y0 + 3, kGridX200, y0 + 5);
  }
}

}  // namespace

void LegendItem(Console& con, int row, int col, const char* label, float value, const char* unit) {
  con.Locate(row, col);
  con.Print(label);
  con.PrintNumber(value);
  con.Print(unit);
}

float PlotX(float hz) { return 35.0f + 435.0f * (std::log(hz / 10.0f) / std::log(10.0f)); }

// A NaN or infinite y already fails one of the comparisons, so only x needs the explicit test.
bool MarkShown(float x, float y) { return std::isfinite(x) && y >= kMarkTopY && y <= kMarkBottomY; }

void DrawCrossMark(GraphicsScreen& g, float x, float y) {
  g.SetPoint(x, y);
  g.SetPoint(x + 1, y + 1);
  g.SetPoint(x - 1, y - 1);
  g.SetPoint(x - 1, y + 1);
  g.SetPoint(x + 1, y - 1);
}

void DrawBarredCrossMark(GraphicsScreen& g, float x, float y) {
  DrawCrossMark(g, x, y);
  g.SetPoint(x, y + 2);
  g.SetPoint(x, y - 2);
  g.SetPoint(x, y + 3);
  g.SetPoint(x, y - 3);
}

// DualConfig counts only with exactly two drivers; a value that matches none of the three, such as
// 2.5, gives the blanks.
std::string ConfigLabelFor(const DesignState& d) {
  if (d.DriverCount == 2) {
    if (d.DualConfig == kDualStandard) return "DUAL DRIVERS";
    if (d.DualConfig == kDualPushPull) return "PUSH-PULL";
    if (d.DualConfig == kDualIsobaric) return "ISOBARIC";
  }
  return "          ";
}

Screen DrawPlot(Session& s, PlotSteps& steps) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.Clear();
  con.SelectGraphicsScreen(d.LastPlot == PlotKind::kBode ? "bode" : "excursion");
  // Starting values for the scan: Pmin stays 1000 when no lower power is found. HumpDb is not
  // reset here, because BodePlot does that itself.
  d.Pmin = 1000;
  d.SPLmax = 0;
  d.ThreeDbPoint = 0;
  d.TenDbPoint = 0;

  GraphicsScreen& g = con.graphics();
  DrawAxes(g);
  steps.DrawScale(s);
  DrawFrequencyGrid(g);
  for (const AxisLabel& label : kFrequencyLabels) {
    con.Locate(23, label.col);
    con.Print(label.text);
  }

  for (int f = 10; f <= 200; ++f) steps.AtFrequency(s, f, PlotX(d.FrequencyHz[f]));

  d.ConfigLabel = ConfigLabelFor(d);
  con.Locate(2, 10);
  con.Print(d.DriverMaker.substr(0, 17));
  con.Locate(2, 30);
  con.Print(d.DriverModel.substr(0, 15));
  con.Locate(2, 48);
  con.Print(d.ConfigLabel);

  steps.LegendAndWait(s);
  return Screen::kOutputMenu;
}

}  // namespace sono
