// What the results table on the screen and on the printer share: the range
// questions and the column headings of the four result columns.
#ifndef SONOMAIN_OUTPUTS_RESULTS_LISTING_H_
#define SONOMAIN_OUTPUTS_RESULTS_LISTING_H_

#include "records/status.h"
#include "sonomain/session/session.h"

namespace sono {

// The texts and defaults of one listing's range questions.
struct RangeQuestions {
  const char* title;
  const char* begin_prompt;
  const char* end_prompt;
  const char* step_prompt;
  float default_begin_hz;
  float default_end_hz;
  float default_step_hz;
  // An end below 1 (0 takes the default) asks all three again, as a
  // beginning below 10 does; otherwise it passes and lists nothing.
  bool reask_end_below_one;
};

struct ListRange {
  float begin_hz;
  float end_hz;
  float step_hz;
};

// Clears the screen and asks until the range is usable: beginning from
// 10 Hz, end up to 200 Hz, increment of at least 1 Hz.
ListRange AskListRange(Session& s, const RangeQuestions& q);

// The result element a listed frequency shows: the nearest whole hertz.
int ListIndex(float frequency_hz);

// The six heading lines of the result columns; the underline of the last
// line is shorter on the screen than on paper.
enum class Underline { kScreen, kPrinter };
struct HeadingItem {
  int col;
  const char* text;
};
constexpr int kHeadingLines = 6;
constexpr int kHeadingItemsPerLine = 4;
// Items of line i (0..5), ending at the first item with a null text.
const HeadingItem* HeadingLine(int line, Underline underline);

// One result line: the four values of element i at columns 6, 17, 27, 37,
// without the line end. Device is the Console or the Printer.
template <class Device>
void PrintResultValues(Device& out, const DesignState& d, int i) {
  out.Column(6);
  out.PrintNumber(d.FrequencyHz[i]);
  out.Column(17);
  out.PrintNumber(d.RelativeResponseDb[i]);
  out.Column(27);
  out.PrintNumber(d.MaxInputPowerW[i]);
  out.Column(37);
  out.PrintNumber(d.MaxSplDb[i]);
}

// The heading items of one line, placed at their columns, without the line
// end.
template <class Device>
void PrintHeadingItems(Device& out, int line, Underline underline) {
  for (const HeadingItem* item = HeadingLine(line, underline); item->text; ++item) {
    out.Column(item->col);
    out.Print(item->text);
  }
}

// A printer that cannot take the printout: one line naming the problem and
// a pause, so that the designer sees it before the output menu returns.
void ReportPrinterFailure(Session& s, const Status& status);

}  // namespace sono

#endif  // SONOMAIN_OUTPUTS_RESULTS_LISTING_H_
