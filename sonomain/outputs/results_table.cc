// The results table on the screen: pages of 16 rows, the row near -3 dB in
// the listing colour.
#include "sonomain/outputs/printouts.h"
#include "sonomain/outputs/results_listing.h"

namespace sono {

namespace {

constexpr RangeQuestions kScreenRange = {
    "SONOBUILDER BOX RESULTS",
    "   Beginning Frequency to LIST    (20)  ",
    "   End Frequency to LIST          (85) ",
    "   Increment in Hz.               (5)   ",
    20, 85, 5,
    /*reask_end_below_one=*/true,
};

// Rows fill screen lines 7 to 22; the pause stands on line 23.
constexpr float kFirstRowLine = 7;
constexpr float kPauseLine = 23;

// Returns the line count at the first row after the heading.
float PageHeading(Session& s) {
  Console& con = s.console;
  con.Clear();
  for (int line = 0; line < kHeadingLines; ++line) {
    PrintHeadingItems(con, line, Underline::kScreen);
    con.NewLine();
  }
  return kFirstRowLine;
}

void Pause(Session& s) { (void)s.console.InputNumber("Press RETURN to continue ...", Ask::kNoQuestion); }

}  // namespace

Screen ResultsTableScreen(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  const ListRange range = AskListRange(s, kScreenRange);

  s.SetColour(d.PromptColour);
  float lines = PageHeading(s);
  s.SetColour(d.ChoicesColour);
  for (float f = range.begin_hz; f <= range.end_hz; f += range.step_hz) {
    const int i = ListIndex(f);
    const float r = d.RelativeResponseDb[i];
    if (-3.2f < r && r < -2.8f) s.SetColour(d.ListingColour);
    PrintResultValues(con, d, i);
    con.NewLine();
    lines += 1;
    s.SetColour(d.ChoicesColour);
    if (lines == kPauseLine) {
      // Later headings keep the choices colour: only the first page's
      // heading is in the prompt colour.
      Pause(s);
      lines = PageHeading(s);
    }
  }
  s.SetColour(d.PromptColour + 16);
  Pause(s);
  return Screen::kOutputMenu;
}

}  // namespace sono
