// The drawing that needs cairo, built as a module that the programs load
// only when they draw: the printer's byte stream laid out as PDF pages.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/code_page.h"
#include "drawing/drawing_abi.h"
#include "printing/printer.h"

namespace sono {

namespace {

// US Letter portrait, in points. 66 lines fill the page between the top and
// bottom margins, as 66 lines fill an 11-inch form at 6 lines per inch. The
// side margins are 0.3 inch, which puts every column a whole number of
// columns from the paper's edge, so that tools that read the text back by
// character pitch find the columns without rounding doubts.
constexpr double kPageWidthPt = 612;
constexpr double kPageHeightPt = 792;
constexpr double kTopMarginPt = 18;
constexpr double kSideMarginPt = 21.6;
constexpr int kLinesPerPage = 66;
constexpr double kLinePitchPt = (kPageHeightPt - 2 * kTopMarginPt) / kLinesPerPage;
constexpr double kBaselinePt = 0.8 * kLinePitchPt;  // below the top of its line

// Positions across the line are counted in units of which a normal character
// takes 33 and a condensed one 20, so that 80 normal or 132 condensed
// characters fill the line exactly and mixed lines add up without rounding.
constexpr int kLineUnits = 2640;
constexpr int kNormalUnits = kLineUnits / 80;
constexpr int kCondensedUnits = kLineUnits / 132;
constexpr double kPointsPerUnit = (kPageWidthPt - 2 * kSideMarginPt) / kLineUnits;

// Characters printed side by side in one type, on one line of a page.
struct Run {
  int line = 0;
  int x_units = 0;
  int end_units = 0;
  bool condensed = false;
  std::string utf8;
};

struct Page {
  std::vector<Run> runs;
};

// The paper: follows the byte stream as a line printer would. A page comes
// into being with its first visible character, so that a form feed after a
// full page, or a printout that starts with one, leaves no blank sheet.
class Paper {
 public:
  // The designer sets the paper to the top of a form before each printout;
  // the type (normal or condensed) stays as the last printout left it.
  void TopOfForm() {
    page_open_ = false;
    line_ = 0;
    x_units_ = 0;
  }

  void Feed(std::string_view bytes) {
    for (char ch : bytes) Put(static_cast<uint8_t>(ch));
  }

  const std::vector<Page>& pages() const { return pages_; }

 private:
  void Put(uint8_t ch) {
    switch (ch) {
      case '\r': x_units_ = 0; return;
      case '\n': LineFeed(); return;
      case Printer::kFormFeed: TopOfForm(); return;
      case Printer::kCondensedOn: condensed_ = true; return;
      case Printer::kCondensedOff: condensed_ = false; return;
      default: break;
    }
    if (ch < 0x20 || ch == 0x7F) return;  // other control bytes print nothing
    const int width = condensed_ ? kCondensedUnits : kNormalUnits;
    if (x_units_ + width > kLineUnits) {  // the carriage is at the right edge
      x_units_ = 0;
      LineFeed();
    }
    if (ch != ' ') Mark(ch, width);
    x_units_ += width;
  }

  void LineFeed() {
    if (++line_ == kLinesPerPage) TopOfForm();
  }

  // Blanks between characters of the same type are kept inside the run, so
  // that the text of the page reads back with its spacing.
  void Mark(uint8_t ch, int width) {
    if (!page_open_) {
      pages_.emplace_back();
      page_open_ = true;
    }
    std::vector<Run>& runs = pages_.back().runs;
    Run* run = runs.empty() ? nullptr : &runs.back();
    const bool continues = run && run->line == line_ && run->condensed == condensed_ &&
                           x_units_ >= run->end_units && (x_units_ - run->end_units) % width == 0;
    if (!continues) {
      runs.push_back(Run{line_, x_units_, x_units_, condensed_, ""});
      run = &runs.back();
    }
    run->utf8.append((x_units_ - run->end_units) / width, ' ');
    AppendUtf8(ch < 0x80 ? char32_t{ch} : ConsoleCharToUnicode(ch), run->utf8);
    run->end_units = x_units_ + width;
  }

  std::vector<Page> pages_;
  bool page_open_ = false;
  int line_ = 0;
  int x_units_ = 0;
  bool condensed_ = false;
};

struct Output {
  FILE* file = nullptr;
  int error = 0;
};

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Output*>(closure);
  if (out->error != 0) return CAIRO_STATUS_WRITE_ERROR;
  if (std::fwrite(data, 1, length, out->file) != length) {
    out->error = errno ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Draws the pages; a run of no pages gives one blank page, as a PDF needs one.
void DrawPages(cairo_t* cr, const std::vector<Page>& pages) {
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The font size at which one character advances one column.
  constexpr double kProbeSize = 100;
  cairo_set_font_size(cr, kProbeSize);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "M", &extents);
  const double advance_per_size = extents.x_advance > 0 ? extents.x_advance / kProbeSize : 0.6;
  const double normal_size = kNormalUnits * kPointsPerUnit / advance_per_size;
  const double condensed_size = kCondensedUnits * kPointsPerUnit / advance_per_size;

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Page& page : pages) {
    for (const Run& run : page.runs) {
      cairo_set_font_size(cr, run.condensed ? condensed_size : normal_size);
      cairo_move_to(cr, kSideMarginPt + run.x_units * kPointsPerUnit, kTopMarginPt + run.line * kLinePitchPt + kBaselinePt);
      cairo_show_text(cr, run.utf8.c_str());
    }
    cairo_show_page(cr);
  }
  if (pages.empty()) cairo_show_page(cr);
}

// Empty on success, else why the file could not be written.
std::string WritePdf(const std::vector<Page>& pages, const char* path) {
  Output out;
  out.file = std::fopen(path, "wb");
  if (!out.file) return std::strerror(errno);

  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToFile, &out, kPageWidthPt, kPageHeightPt);
  cairo_t* cr = cairo_create(surface);
  DrawPages(cr, pages);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);

  if (std::fflush(out.file) != 0 && out.error == 0) out.error = errno;
  if (std::fclose(out.file) != 0 && out.error == 0) out.error = errno;
  if (out.error != 0) return std::strerror(out.error);
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return "";
}

void SetError(const std::string& why, char* error, size_t error_size) {
  if (error_size == 0) return;
  std::snprintf(error, error_size, "%s", why.c_str());
}

}  // namespace

}  // namespace sono

extern "C" int sono_draw_printout_pdf(const char* bytes, size_t size, const char* path, char* error,
                                      size_t error_size) {
  using namespace sono;
  Paper paper;
  paper.TopOfForm();
  paper.Feed(std::string_view(bytes, size));
  const std::string why = WritePdf(paper.pages(), path);
  SetError(why, error, error_size);
  return why.empty() ? 0 : -1;
}
