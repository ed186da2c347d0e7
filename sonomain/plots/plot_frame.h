// The frame both plots share: the graphics screen, the logarithmic frequency
// axis from 10 Hz to 200 Hz, axes and dotted grid, the scan over the result
// arrays, the name line and ConfigLabel. A plot supplies its own scale, its
// per-frequency work and its legend through PlotSteps.
#ifndef SONOMAIN_PLOTS_PLOT_FRAME_H_
#define SONOMAIN_PLOTS_PLOT_FRAME_H_

#include <string>

#include "console/graphics.h"
#include "sonomain/session/screen.h"

namespace sono {

// Lowest and highest y a mark may have; outside, the frequency gets no mark.
constexpr float kMarkTopY = 1;
constexpr float kMarkBottomY = 170;

class PlotSteps {
 public:
  virtual ~PlotSteps() = default;
  // Level labels, ticks and reference lines.
  virtual void DrawScale(Session& s) = 0;
  // Accumulators and marks for the whole frequency f (10..200) at plot_x.
  virtual void AtFrequency(Session& s, int f, float plot_x) = 0;
  // Legend and the wait for RETURN at row 24.
  virtual void LegendAndWait(Session& s) = 0;
};

// x = 35 + 435 * log10(hz / 10), in single precision; not finite for hz <= 0.
float PlotX(float hz);

// 5 pixels: the centre and its four diagonal neighbours.
void DrawCrossMark(GraphicsScreen& g, float x, float y);
// The cross and 2 and 3 pixels above and below the centre: 9 pixels.
void DrawBarredCrossMark(GraphicsScreen& g, float x, float y);
// True when a mark at (x, y) is drawn: 1 <= y <= 170 and x finite.
bool MarkShown(float x, float y);

// A legend item at (row, col): the label, the value in the standard number
// form, then the unit.
void LegendItem(Console& con, int row, int col, const char* label, float value, const char* unit = "");

// Ten blanks, or the mounting of a two-driver system.
std::string ConfigLabelFor(const DesignState& d);

// The whole plot: frame, the plot's own steps, name line; returns the output
// menu. The console is left in graphics mode.
Screen DrawPlot(Session& s, PlotSteps& steps);

}  // namespace sono

#endif  // SONOMAIN_PLOTS_PLOT_FRAME_H_
