// Plots of curves over frequency: one panel per curve on a logarithmic
// frequency axis, every design in its own colour, one legend for all.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/drawing_abi.h"

namespace sono {

namespace {

constexpr double kWidth = 1200;
constexpr double kMinHeight = 800;
constexpr double kRowHeight = 340;  // beyond two rows of panels
constexpr double kMargin = 16;
constexpr double kTitleHeight = 30;
constexpr double kLegendLineHeight = 20;
// Inside a panel's cell: room for the tick labels and the axis labels.
constexpr double kPanelLeft = 74, kPanelRight = 14, kPanelTop = 26, kPanelBottom = 42;
constexpr char kFont[] = "DejaVu Sans";

struct Rgb {
  double r, g, b;
};

// Ten colours told apart easily on white; more designs get further hues.
Rgb DesignColour(size_t i) {
  static const Rgb kColours[] = {{0.12, 0.47, 0.71}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17}, {1.00, 0.50, 0.05},
                                 {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
                                 {0.74, 0.74, 0.13}, {0.09, 0.75, 0.81}};
  if (i < 10) return kColours[i];
  const double h = std::fmod(0.61803398875 * static_cast<double>(i), 1.0) * 6;
  const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
  const double v = 0.75;
  const Rgb six[] = {{v, v * x, 0}, {v * x, v, 0}, {0, v, v * x}, {0, v * x, v}, {v * x, 0, v}, {v, 0, v * x}};
  return six[static_cast<int>(h) % 6];
}

enum class Align { kLeft, kCentre, kRight };

struct TextItem {
  double x, y, size;
  Align align;
  bool vertical;
  std::string text;
};

// Draws with cairo; for SVG the texts are kept and written as text elements,
// so that the file can be searched and read by a screen reader.
class Canvas {
 public:
  Canvas(cairo_t* cr, bool texts_apart) : cr_(cr), texts_apart_(texts_apart) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_t* cr() { return cr_; }
  const std::vector<TextItem>& texts() const { return texts_; }

  double TextWidth(const std::string& text, double size) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, text.c_str(), &e);
    return e.x_advance;
  }

  // `y` is the baseline; a vertical text reads upwards around (x, y).
  void Text(double x, double y, const std::string& text, double size, Align align, bool vertical = false) {
    if (texts_apart_) {
      texts_.push_back({x, y, size, align, vertical, text});
      return;
    }
    const double w = TextWidth(text, size);
    const double shift = align == Align::kLeft ? 0 : align == Align::kCentre ? w / 2 : w;
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 0.1, 0.1, 0.1);
    cairo_translate(cr_, x, y);
    if (vertical) cairo_rotate(cr_, -M_PI / 2);
    cairo_move_to(cr_, -shift, 0);
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
  }

 private:
  cairo_t* cr_;
  bool texts_apart_;
  std::vector<TextItem> texts_;
};

// "1k" for 1000 Hz, "20" for 20 Hz.
std::string HzLabel(double f) {
  char buf[32];
  if (f >= 1000) {
    std::snprintf(buf, sizeof buf, "%gk", f / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%g", f);
  }
  return buf;
}

std::string ValueLabel(double v, double step) {
  char buf[32];
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return buf;
}

// Ticks at 1, 2 or 5 times a power of ten, about five over the range; the
// range widened to whole ticks.
void NiceRange(double* lo, double* hi, double* step) {
  if (!(*hi > *lo)) {
    const double pad = std::max(1.0, std::fabs(*lo) * 0.1);
    *lo -= pad;
    *hi += pad;
  }
  const double raw = (*hi - *lo) / 5;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  *step = (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * p;
  *lo = std::floor(*lo / *step + 1e-9) * *step;
  *hi = std::ceil(*hi / *step - 1e-9) * *step;
}

struct Box {
  double x, y, w, h;
};

constexpr double kSecondCurveDash[] = {5, 3};
constexpr double kLimitDash[] = {8, 5};
constexpr Rgb kLimitColour = {0.27, 0.27, 0.27};

// Each limit across the panel, labelled at its left end above the line (below
// it at the top of the frame).
template <typename ToY>
void DrawLimits(Canvas& c, const SonoPlotPanel& panel, const Box& area, ToY py) {
  cairo_t* cr = c.cr();
  for (size_t l = 0; l < panel.line_count; ++l) {
    const SonoPlotLine& line = panel.lines[l];
    if (!std::isfinite(line.y)) continue;
    const double y = std::round(py(line.y)) + 0.5;
    cairo_save(cr);
    cairo_set_source_rgb(cr, kLimitColour.r, kLimitColour.g, kLimitColour.b);
    cairo_set_line_width(cr, 1.5);
    cairo_set_dash(cr, kLimitDash, 2, 0);
    cairo_move_to(cr, area.x, y);
    cairo_line_to(cr, area.x + area.w, y);
    cairo_stroke(cr);
    cairo_restore(cr);
    if (line.label) c.Text(area.x + 6, y - area.y < 18 ? y + 14 : y - 5, line.label, 11, Align::kLeft);
  }
}

// The dashed curves' names in the frame's top right corner, each beside a
// dashed stroke of its colour.
void DrawKey(Canvas& c, const SonoPlotPanel& panel, const Box& area) {
  std::vector<const SonoPlotSeries*> keyed;
  double text_w = 0;
  for (size_t s = 0; s < panel.series_count; ++s) {
    if (!panel.series[s].key) continue;
    keyed.push_back(&panel.series[s]);
    text_w = std::max(text_w, c.TextWidth(panel.series[s].key, 12));
  }
  if (keyed.empty()) return;
  constexpr double kPad = 6, kSample = 24, kLine = 16;
  const double w = kPad + kSample + 6 + text_w + kPad;
  const double h = kPad + kLine * static_cast<double>(keyed.size()) + kPad - 4;
  const double x = area.x + area.w - w - 6, y = area.y + 6;
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_dash(cr, kSecondCurveDash, 2, 0);
  for (size_t k = 0; k < keyed.size(); ++k) {
    const Rgb colour = DesignColour(keyed[k]->design);
    const double row = y + kPad + kLine * static_cast<double>(k);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_move_to(cr, x + kPad, row + 6);
    cairo_line_to(cr, x + kPad + kSample, row + 6);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  for (size_t k = 0; k < keyed.size(); ++k) {
    c.Text(x + kPad + kSample + 6, y + kPad + kLine * static_cast<double>(k) + 10, keyed[k]->key, 12, Align::kLeft);
  }
}

void DrawPanel(Canvas& c, const SonoPlot& plot, const SonoPlotPanel& panel, const Box& cell) {
  cairo_t* cr = c.cr();
  const Box area{cell.x + kPanelLeft, cell.y + kPanelTop, cell.w - kPanelLeft - kPanelRight,
                 cell.h - kPanelTop - kPanelBottom};
  const double lx0 = std::log10(plot.x_from_hz), lx1 = std::log10(plot.x_to_hz);
  auto px = [&](double f) { return area.x + (std::log10(f) - lx0) / (lx1 - lx0) * area.w; };

  double lo = INFINITY, hi = -INFINITY;
  for (size_t s = 0; s < panel.series_count; ++s) {
    const SonoPlotSeries& series = panel.series[s];
    for (size_t i = 0; i < series.count; ++i) {
      if (!std::isfinite(series.y[i])) continue;
      lo = std::min(lo, series.y[i]);
      hi = std::max(hi, series.y[i]);
    }
  }
  double lines_lo = INFINITY, lines_hi = -INFINITY;
  for (size_t l = 0; l < panel.line_count; ++l) {
    if (!std::isfinite(panel.lines[l].y)) continue;
    lines_lo = std::min(lines_lo, panel.lines[l].y);
    lines_hi = std::max(lines_hi, panel.lines[l].y);
  }
  lo = std::min(lo, lines_lo);
  hi = std::max(hi, lines_hi);
  if (!std::isfinite(lo)) lo = hi = 0;
  double step = 1;
  NiceRange(&lo, &hi, &step);
  // A limit stays clear of the frame, not drawn over its edge.
  if (hi - lines_hi < step / 4) hi += step;
  if (lines_lo - lo < step / 4) lo -= step;
  auto py = [&](double v) { return area.y + area.h - (v - lo) / (hi - lo) * area.h; };

  // The frame, the grid and the labels of both axes.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, area.x, area.y, area.w, area.h);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  const bool few_decades = lx1 - lx0 < 1.5;
  for (double decade = std::pow(10.0, std::floor(lx0)); decade <= plot.x_to_hz * 1.000001; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      if (f < plot.x_from_hz * 0.999999 || f > plot.x_to_hz * 1.000001) continue;
      const bool major = m == 1;
      const double shade = major ? 0.65 : 0.88;
      cairo_set_source_rgb(cr, shade, shade, shade);
      cairo_move_to(cr, std::round(px(f)) + 0.5, area.y);
      cairo_line_to(cr, std::round(px(f)) + 0.5, area.y + area.h);
      cairo_stroke(cr);
      if (major || (few_decades && (m == 2 || m == 5))) {
        c.Text(px(f), area.y + area.h + 16, HzLabel(f), 12, Align::kCentre);
      }
    }
  }
  for (double v = lo; v <= hi + step * 1e-6; v += step) {
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, area.x, std::round(py(v)) + 0.5);
    cairo_line_to(cr, area.x + area.w, std::round(py(v)) + 0.5);
    cairo_stroke(cr);
    c.Text(area.x - 6, py(v) + 4, ValueLabel(v, step), 12, Align::kRight);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_rectangle(cr, area.x + 0.5, area.y + 0.5, area.w - 1, area.h - 1);
  cairo_stroke(cr);
  c.Text(area.x, cell.y + kPanelTop - 8, panel.title, 14, Align::kLeft);
  c.Text(area.x + area.w / 2, area.y + area.h + 34, "Frequency (Hz)", 12, Align::kCentre);
  c.Text(cell.x + 16, area.y + area.h / 2, panel.y_unit, 12, Align::kCentre, true);

  // The curves, inside the frame.
  cairo_save(cr);
  cairo_rectangle(cr, area.x, area.y, area.w, area.h);
  cairo_clip(cr);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (size_t s = 0; s < panel.series_count; ++s) {
    const SonoPlotSeries& series = panel.series[s];
    const Rgb colour = DesignColour(series.design);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_set_dash(cr, kSecondCurveDash, series.key ? 2 : 0, 0);
    bool drawing = false;
    for (size_t i = 0; i < series.count; ++i) {
      if (!std::isfinite(series.y[i]) || !(series.x[i] > 0)) {
        drawing = false;
        continue;
      }
      if (drawing) {
        cairo_line_to(cr, px(series.x[i]), py(series.y[i]));
      } else {
        cairo_move_to(cr, px(series.x[i]), py(series.y[i]));
        drawing = true;
      }
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  DrawLimits(c, panel, area, py);
  DrawKey(c, panel, area);
}

// The legend's entries from left to right, wrapped; returns its height.
double DrawLegend(Canvas& c, const SonoPlot& plot, double top, bool draw) {
  double x = kMargin, y = top;
  for (size_t i = 0; i < plot.label_count; ++i) {
    const std::string label = plot.labels[i];
    const double w = 30 + c.TextWidth(label, 13) + 24;
    if (x + w > kWidth - kMargin && x > kMargin) {
      x = kMargin;
      y += kLegendLineHeight;
    }
    if (draw) {
      const Rgb colour = DesignColour(i);
      cairo_t* cr = c.cr();
      cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
      cairo_rectangle(cr, x, y + 6, 24, 4);
      cairo_fill(cr);
      c.Text(x + 30, y + 13, label, 13, Align::kLeft);
    }
    x += w;
  }
  return y + kLegendLineHeight - top;
}

struct Layout {
  size_t columns, rows;
  double height;
};

Layout LayoutOf(const SonoPlot& plot) {
  Layout l;
  l.columns = plot.panel_count <= 2 ? 1 : 2;
  l.rows = (plot.panel_count + l.columns - 1) / l.columns;
  l.height = std::max(kMinHeight, kRowHeight * static_cast<double>(l.rows) + 80);
  return l;
}

void Draw(Canvas& c, const SonoPlot& plot, const Layout& l) {
  cairo_t* cr = c.cr();
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_paint(cr);
  c.Text(kMargin, 22, plot.title, 16, Align::kLeft);
  const double legend_top = kTitleHeight;
  const double legend_height = DrawLegend(c, plot, legend_top, true);
  const double top = legend_top + legend_height + 4;
  const double cell_w = (kWidth - 2 * kMargin) / static_cast<double>(l.columns);
  const double cell_h = (l.height - top - kMargin) / static_cast<double>(l.rows);
  for (size_t p = 0; p < plot.panel_count; ++p) {
    const Box cell{kMargin + cell_w * static_cast<double>(p % l.columns),
                   top + cell_h * static_cast<double>(p / l.columns), cell_w, cell_h};
    DrawPanel(c, plot, plot.panels[p], cell);
  }
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string SvgTexts(const std::vector<TextItem>& texts) {
  std::string out = "<g font-family=\"DejaVu Sans, sans-serif\" fill=\"rgb(10%,10%,10%)\">\n";
  char buf[256];
  for (const TextItem& t : texts) {
    const char* anchor = t.align == Align::kLeft ? "start" : t.align == Align::kCentre ? "middle" : "end";
    if (t.vertical) {
      std::snprintf(buf, sizeof buf, "<text x=\"0\" y=\"0\" font-size=\"%g\" text-anchor=\"%s\" "
                    "transform=\"translate(%.2f,%.2f) rotate(-90)\">", t.size, anchor, t.x, t.y);
    } else {
      std::snprintf(buf, sizeof buf, "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%g\" text-anchor=\"%s\">", t.x, t.y,
                    t.size, anchor);
    }
    out += buf + XmlText(t.text) + "</text>\n";
  }
  return out + "</g>\n";
}

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string CheckPlot(const SonoPlot& plot) {
  if (plot.panel_count == 0) return "the plot has no curves";
  if (!(plot.x_from_hz > 0) || !(plot.x_to_hz > plot.x_from_hz)) return "the plot's frequency range is empty";
  for (size_t p = 0; p < plot.panel_count; ++p) {
    for (size_t s = 0; s < plot.panels[p].series_count; ++s) {
      if (plot.panels[p].series[s].design >= plot.label_count) return "a curve has no design in the legend";
    }
  }
  return "";
}

// The file's bytes, or why there are none.
std::string Render(const SonoPlot& plot, const std::string& format, std::string* bytes) {
  const Layout l = LayoutOf(plot);
  cairo_surface_t* surface = nullptr;
  if (format == "png") {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(l.height));
  } else if (format == "svg") {
    surface = cairo_svg_surface_create_for_stream(Collect, bytes, kWidth, l.height);
  } else if (format == "pdf") {
    surface = cairo_pdf_surface_create_for_stream(Collect, bytes, kWidth, l.height);
  } else {
    return "no plot format " + format + " (png, svg or pdf)";
  }
  cairo_t* cr = cairo_create(surface);
  std::vector<TextItem> texts;
  {
    Canvas canvas(cr, format == "svg");
    Draw(canvas, plot, l);
    texts = canvas.texts();
  }
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (format == "png" && drawn == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    cairo_surface_write_to_png_stream(surface, Collect, bytes);
  }
  cairo_surface_finish(surface);
  const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return std::string("cairo: ") + cairo_status_to_string(status);
  if (format == "svg") {
    const size_t end = bytes->rfind("</svg>");
    if (end == std::string::npos) return "cairo wrote no SVG";
    bytes->insert(end, SvgTexts(texts));
  }
  return "";
}

void SetError(const std::string& why, char* error, size_t error_size) {
  if (error_size == 0) return;
  const size_t n = std::min(why.size(), error_size - 1);
  std::memcpy(error, why.data(), n);
  error[n] = '\0';
}

}  // namespace

}  // namespace sono

extern "C" int sono_draw_plot(const SonoPlot* plot, const char* format, SonoWriteBytes write, void* closure,
                              char* error, size_t error_size) {
  using namespace sono;
  std::string why = CheckPlot(*plot);
  std::string bytes;
  if (why.empty()) why = Render(*plot, format, &bytes);
  if (why.empty() && write(closure, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 0) {
    why = "the plot's bytes were not taken";
  }
  SetError(why, error, error_size);
  return why.empty() ? 0 : -1;
}
