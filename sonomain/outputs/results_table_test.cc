/*
 * Runs the results table against a scripted console and checks what the screen held at each
 * prompt. A TestSession gets the answers in the order they will be asked: three range questions, a
 * pause for each full page, then the final pause. Each test fills the result arrays before the
 * call, then reads the recorded screens, prompt texts and prompt rows by prompt number, so a
 * change in the number of questions shifts the indices.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sonomain/outputs/printouts.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// Element f: response -(f/100), power f/10, SPL 80 + f/4 — each row tells
// which element it shows.
void FillResults(DesignState& d) {
  // Only the elements a listing may show are filled, the same 10 to 200 that the range check
  // enforces.
  for (int f = 10; f <= 200; ++f) {
    d.FrequencyHz[f] = static_cast<float>(f);
    d.RelativeResponseDb[f] = -static_cast<float>(f) / 100;
    d.MaxInputPowerW[f] = static_cast<float>(f) / 10;
    d.MaxSplDb[f] = 80 + static_cast<float>(f) / 4;
  }
}

// Frequencies in column 6 of rows 7..22 of a screen.
std::vector<std::string> ListedFrequencies(const ScreenImage& screen) {
  std::vector<std::string> out;
  for (int row = 7; row <= 22; ++row) {
    std::string text = screen.Row(row);
    if (text.size() < 7 || text[0] != ' ') continue;
    // Index 6 is column 7: the number is printed from column 6, whose place is left blank for the
    // sign.
    out.push_back(text.substr(6, text.find(' ', 6) - 6));
  }
  return out;
}

constexpr const char* kPause = "Press RETURN to continue ...";

TEST(ResultsTableScreen, DefaultRangeOnOnePage) {
  // Three empty answers take the defaults 20, 85 and 5; the fourth ends the final pause.
  TestSession t({"", "", "", ""});
  FillResults(t.state);
  EXPECT_EQ(Screen::kOutputMenu, ResultsTableScreen(t.session));
  ASSERT_EQ(4u, t.console.prompts().size());
  const std::vector<std::string> prompts = t.console.PromptTexts();
  EXPECT_EQ("   Beginning Frequency to LIST    (20)  ?", prompts[0]);
  EXPECT_EQ("   End Frequency to LIST          (85) ?", prompts[1]);
  EXPECT_EQ("   Increment in Hz.               (5)   ?", prompts[2]);
  const ScreenImage& shown = t.console.prompts()[3];
  EXPECT_EQ("SONOBUILDER BOX RESULTS", t.console.prompts()[0].Row(2));
  EXPECT_EQ(" Data is available for each cycle from 10 Hz. through 200 Hz.", t.console.prompts()[0].Row(4));
  EXPECT_EQ("                        MAXIMUM   MAXIMUM", shown.Row(1));
  EXPECT_EQ("                         POWER    INFINITE", shown.Row(2));
  EXPECT_EQ("              RELATIVE   INPUT     BAFFLE", shown.Row(3));
  EXPECT_EQ("    FREQ.     RESPONSE    IN        SPL", shown.Row(4));
  EXPECT_EQ("    IN Hz.     IN (dB)  WATTS     IN (dB)", shown.Row(5));
  EXPECT_EQ("    -----     --------  -------   --------", shown.Row(6));
  EXPECT_EQ("      20        -0.2       2         85", shown.Row(7));
  EXPECT_EQ("      85        -0.85      8.5       101.25", shown.Row(20));
  EXPECT_EQ(14u, ListedFrequencies(shown).size());
  // The final pause blinks in the prompt colour, on the line after the rows.
  EXPECT_EQ(kPause, prompts[3]);
  EXPECT_EQ(21, t.console.prompt_rows()[3]);
  EXPECT_EQ(10 + 16, shown.at(21, 1).fg);
  EXPECT_EQ(10, shown.at(1, 25).fg) << "first heading in the prompt colour";
  EXPECT_EQ(14, shown.at(7, 7).fg) << "rows in the choices colour";
}

TEST(ResultsTableScreen, PagesOf16RowsFrom10To200) {
  std::vector<std::string> answers = {"10", "200", "1"};
  // 10 to 200 by 1 gives 191 rows, which is 11 full pages of 16 and a last one of 15.
  answers.resize(answers.size() + 12, "");  // 11 page pauses and the final one
  TestSession t(answers);
  FillResults(t.state);
  (void)ResultsTableScreen(t.session);
  const auto& screens = t.console.prompts();
  // Three questions and twelve pauses. The screens of the full pages therefore start at index 3,
  // and the last page is index 14.
  ASSERT_EQ(15u, screens.size());
  EXPECT_EQ(0u, t.console.remaining());
  for (size_t page = 0; page < 11; ++page) {
    const ScreenImage& shown = screens[3 + page];
    EXPECT_EQ(kPause, shown.Row(23)) << page;
    EXPECT_EQ(23, t.console.prompt_rows()[3 + page]);
    EXPECT_EQ(14, shown.at(23, 1).fg) << "pauses between pages in the choices colour";
    EXPECT_EQ(page == 0 ? 10 : 14, shown.at(1, 25).fg) << page;
    const std::vector<std::string> listed = ListedFrequencies(shown);
    ASSERT_EQ(16u, listed.size()) << page;
    EXPECT_EQ(std::to_string(10 + 16 * page), listed.front());
  }
  const ScreenImage& last = screens[14];
  EXPECT_EQ(15u, ListedFrequencies(last).size());
  EXPECT_EQ("      200       -2         20        130", last.Row(21));
  EXPECT_EQ(22, t.console.prompt_rows()[14]);
  EXPECT_EQ(26, last.at(22, 1).fg);
}

TEST(ResultsTableScreen, LastRowFillingAPageLeavesAPageWithOnlyTheHeading) {
  // 10 to 25 is exactly 16 rows. The page pause comes right after the last row, before the loop
  // finds that no row is left, so the table needs two pause answers here.
  TestSession t({"10", "25", "1", "", ""});
  FillResults(t.state);
  (void)ResultsTableScreen(t.session);
  ASSERT_EQ(5u, t.console.prompts().size());
  EXPECT_EQ(23, t.console.prompt_rows()[3]);
  EXPECT_EQ(14, t.console.prompts()[3].at(23, 1).fg);
  const ScreenImage& final_page = t.console.prompts()[4];
  EXPECT_EQ("    -----     --------  -------   --------", final_page.Row(6));
  EXPECT_EQ(7, t.console.prompt_rows()[4]);
  EXPECT_EQ(26, final_page.at(7, 1).fg);
  EXPECT_EQ(14, final_page.at(1, 25).fg);
}

TEST(ResultsTableScreen, BeginAboveEndListsNothing) {
  // The range is accepted as it is, since both numbers lie within their own bounds; the row loop
  // ends before its first pass.
  TestSession t({"100", "50", "", ""});
  FillResults(t.state);
  (void)ResultsTableScreen(t.session);
  ASSERT_EQ(4u, t.console.prompts().size());
  EXPECT_EQ(7, t.console.prompt_rows()[3]);
  EXPECT_TRUE(ListedFrequencies(t.console.prompts()[3]).empty());
}

TEST(ResultsTableScreen, ReAsks) {
  // Beginning 9, end 201 and end 0.5 ask all three again; increment 0.5
  // asks the increment again, and 0 then takes 5.
  TestSession t({"9", "", "", "", "201", "", "", "0.5", "", "12", "30", "0.5", "0", ""});
  FillResults(t.state);
  (void)ResultsTableScreen(t.session);
  const std::vector<std::string> p = t.console.PromptTexts();
  // Three rejected rounds of three questions, one accepted round of three, the repeated increment
  // and the final pause: 9 + 3 + 1 + 1 = 14.
  ASSERT_EQ(14u, p.size());
  for (size_t restart : {0u, 3u, 6u, 9u}) {
    EXPECT_EQ("   Beginning Frequency to LIST    (20)  ?", p[restart]) << restart;
    EXPECT_EQ(6, t.console.prompt_rows()[restart]) << "screen cleared and asked from the title";
  }
  EXPECT_EQ("   Increment in Hz.               (5)   ?", p[12]);
  EXPECT_EQ(9, t.console.prompt_rows()[12]) << "only the increment is asked again";
  // The next step would be 32, beyond the end of 30.
  EXPECT_EQ((std::vector<std::string>{"12", "17", "22", "27"}), ListedFrequencies(t.console.prompts()[13]));
}

TEST(ResultsTableScreen, FractionalIncrementAndTheColourOfTheMinus3DbRow) {
  TestSession t({"20", "27", "1.4", ""});
  DesignState& d = t.state;
  FillResults(d);
  d.RelativeResponseDb[20] = -3.2f;   // bound: not coloured
  d.RelativeResponseDb[21] = -3.19f;  // coloured
  d.RelativeResponseDb[23] = -2.81f;  // coloured
  d.RelativeResponseDb[24] = -2.8f;   // bound: not coloured
  d.RelativeResponseDb[26] = -3;      // coloured
  (void)ResultsTableScreen(t.session);
  const ScreenImage& shown = t.console.prompts()[3];
  // 20, 21.4, 22.8, 24.2, 25.6, 27 show elements 20, 21, 23, 24, 26, 27.
  EXPECT_EQ((std::vector<std::string>{"20", "21", "23", "24", "26", "27"}), ListedFrequencies(shown));
  // 3 is the listing colour and 14 the choices colour. Element 27 keeps its filled response of
  // -0.27, far from the band.
  const int expected_fg[] = {14, 3, 3, 14, 3, 14};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(expected_fg[k], shown.at(7 + k, 6).fg) << shown.Row(7 + k);
    // Column 40 lies in the last value, so this fails if the colour is put back before the row is
    // complete.
    EXPECT_EQ(expected_fg[k], shown.at(7 + k, 40).fg) << "the whole row";
  }
}

}  // namespace
}  // namespace sono
