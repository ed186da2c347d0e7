// The functions of the drawing module (libsono_drawing.so), which holds all
// the code that needs cairo. Plain C, so that the loader finds them by name.
// Each returns 0 on success; otherwise -1 with the reason, a C string, in
// `error` (at most error_size bytes, always terminated).
#ifndef DRAWING_DRAWING_ABI_H_
#define DRAWING_DRAWING_ABI_H_

#include <stddef.h>

extern "C" {

// The printer's byte stream (see printing/printer.h) laid out as US Letter
// PDF pages, written to the file at `path`.
int sono_draw_printout_pdf(const char* bytes, size_t size, const char* path, char* error,
                           size_t error_size);
using SonoDrawPrintoutPdf = decltype(&sono_draw_printout_pdf);

// One design's curve in one panel of a plot: `count` points (x in Hz, in
// increasing order); a value that is not finite breaks the line.
struct SonoPlotSeries {
  size_t design;  // its entry in the legend, which also gives its colour
  const double* x;
  const double* y;
  size_t count;
  // A design's second curve in the panel (its passive radiator, its rear
  // vent): drawn dashed and named by this text in the panel's key. Null for
  // the design's own curve, drawn solid.
  const char* key;
};

// A limit drawn across a panel as a dashed grey line with its label:
// "radiator Xmax 10 mm". The panel's vertical range takes it in.
struct SonoPlotLine {
  double y;
  const char* label;
};

struct SonoPlotPanel {
  const char* title;   // what the curve is, with its unit: "Phase (deg)"
  const char* y_unit;  // the vertical axis's label: "deg"
  const struct SonoPlotSeries* series;
  size_t series_count;
  const struct SonoPlotLine* lines;
  size_t line_count;
};

// Panels side by side and one above the other over one logarithmic
// frequency axis from x_from_hz to x_to_hz, with a legend of every design.
struct SonoPlot {
  const char* title;
  const char* const* labels;  // one per design
  size_t label_count;
  double x_from_hz;
  double x_to_hz;
  const struct SonoPlotPanel* panels;
  size_t panel_count;
};

// Receives the file's bytes as they are made; returns 0 to go on.
typedef int (*SonoWriteBytes)(void* closure, const unsigned char* data, size_t size);

// The plot drawn as "png" (1200 pixels wide), "svg" or "pdf" (1200 by 800
// points, more with more than two rows of panels), its bytes given to
// `write`. The SVG keeps its texts as text elements.
int sono_draw_plot(const struct SonoPlot* plot, const char* format, SonoWriteBytes write, void* closure,
                   char* error, size_t error_size);
using SonoDrawPlot = decltype(&sono_draw_plot);

}  // extern "C"

#endif  // DRAWING_DRAWING_ABI_H_
