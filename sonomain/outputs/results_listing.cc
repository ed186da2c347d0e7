/*
 * Builds the pieces shared by the screen and paper listings of the results: heading lines, range
 * questions and the notice of a failed printer. AskListRange keeps asking until beginning, end and
 * increment pass its checks, and the caller then steps through that range, turning each frequency
 * into an array element with ListIndex. Headings come from constant tables that callers walk item
 * by item up to a null text.
 */
#include "sonomain/outputs/results_listing.h"

#include <cmath>

#include "records/number_format.h"

namespace sono {

namespace {

// The extra slot per line leaves room for the null text that ends it, even on a line with four
// items. PrintHeadingItems has no other stop.
constexpr HeadingItem kHeading[kHeadingLines - 1][kHeadingItemsPerLine + 1] = {
    {{25, "MAXIMUM"}, {35, "MAXIMUM"}, {0, nullptr}},
    {{26, "POWER"}, {35, "INFINITE"}, {0, nullptr}},
    {{15, "RELATIVE"}, {26, "INPUT"}, {36, "BAFFLE"}, {0, nullptr}},
    {{5, "FREQ."}, {15, "RESPONSE"}, {27, "IN"}, {35, "  SPL"}, {0, nullptr}},
    {{5, "IN Hz."}, {16, "IN (dB)"}, {25, "WATTS"}, {35, "IN (dB)"}, {0, nullptr}},
};
constexpr HeadingItem kScreenUnderline[] = {
    {5, "-----"}, {15, "--------"}, {25, "-------"}, {35, "--------"}, {0, nullptr}};
constexpr HeadingItem kPrinterUnderline[] = {
    {5, "-----"}, {15, "--------"}, {25, "--------"}, {35, "---------"}, {0, nullptr}};

}  // namespace

const HeadingItem* HeadingLine(int line, Underline underline) {
  if (line < kHeadingLines - 1) return kHeading[line];
  return underline == Underline::kScreen ? kScreenUnderline : kPrinterUnderline;
}

// A fractional increment lands between elements: 21.4 shows element 21 and 22.8 shows 23.
int ListIndex(float frequency_hz) { return static_cast<int>(RoundChoice(frequency_hz)); }

ListRange AskListRange(Session& s, const RangeQuestions& q) {
  Console& con = s.console;
  const DesignState& d = s.state;
  for (;;) {
    con.Clear();
    con.PrintLine();
    s.SetColour(d.PromptColour);
    con.PrintLine(q.title);
    con.PrintLine();
    s.SetColour(d.ListingColour);
    con.PrintLine(" Data is available for each cycle from 10 Hz. through 200 Hz.");
    s.SetColour(d.ChoicesColour);
    con.PrintLine();
    ListRange r;
    r.begin_hz = con.InputNumber(q.begin_prompt, Ask::kQuestion);
    r.end_hz = con.InputNumber(q.end_prompt, Ask::kQuestion);
    r.step_hz = con.InputNumber(q.step_prompt, Ask::kQuestion);
    // Zero stands for the default, so it must be replaced before the bounds are checked, or it
    // would fail as below 10.
    if (r.begin_hz == 0) r.begin_hz = q.default_begin_hz;
    if (r.end_hz == 0) r.end_hz = q.default_end_hz;
    // A number the console let through that is not finite would never end
    // or never start the listing; take it like a range out of bounds.
    if (!std::isfinite(r.begin_hz) || !std::isfinite(r.end_hz)) continue;
    // Beginning and end are not compared with each other: 100 to 50 passes, and the caller's loop
    // then lists no rows.
    if (r.begin_hz < 10 || r.end_hz > 200) continue;
    if (q.reask_end_below_one && r.end_hz < 1) continue;
    // Only the increment is asked again; beginning and end stand.
    for (;;) {
      if (r.step_hz == 0) r.step_hz = q.default_step_hz;
      if (r.step_hz >= 1 && std::isfinite(r.step_hz)) break;
      r.step_hz = con.InputNumber(q.step_prompt, Ask::kQuestion);
    }
    return r;
  }
}

void ReportPrinterFailure(Session& s, const Status& status) {
  Console& con = s.console;
  s.SetColour(s.state.PromptColour);
  con.Notice("Printer problem: " + status.message());
  (void)con.InputLine("Press RETURN to continue.");
}

}  // namespace sono
