// The ideal alignment screen, driver completion and the order, box and
// equalizer entry, through the scripted console.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/simulation.h"
#include "sonomain/design/design_screens.h"
#include "sonomain/driver/entry_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

std::string Pad(int blanks) { return std::string(blanks, ' '); }

TEST(IdealAlignment, HandTypedDriverScreenAndDefaults) {
  TestSession t({"30", "0.4", "3"});
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  const Console& con = t.console;
  EXPECT_EQ(" Driver FREE AIR RESONANCE (Fs) ? 30", con.Row(1));
  EXPECT_EQ(" Driver Q TOTAL                 ? 0.4", con.Row(2));
  EXPECT_EQ("Driver Vas (Ft^3)               ? 3", con.Row(3));
  EXPECT_EQ("In a 4th order system:" + Pad(17) + "Ideal vented volume is  3.2  Ft^3.", con.Row(4));
  EXPECT_EQ(Pad(39) + "System cut-off (-3dB) is 28.7  Hz.", con.Row(5));
  EXPECT_EQ(Pad(39) + "If the Vent frequency is 28.7 Hz.", con.Row(6));
  EXPECT_EQ("", con.Row(7));
  EXPECT_EQ("   Default values for this first run are the above values.", con.Row(8));
  EXPECT_EQ("Otherwise, defaults are from the previous iteration.", con.Row(9));
  EXPECT_EQ(11, con.row());
  EXPECT_EQ(10, con.At(4, 1).fg);
  EXPECT_EQ(3, con.At(4, 40).fg);
  EXPECT_EQ(14, con.At(4, 64).fg);
  EXPECT_EQ(3, con.At(4, 69).fg);
  EXPECT_EQ(14, con.At(5, 65).fg);
  EXPECT_EQ(3, con.At(6, 70).fg);
  EXPECT_EQ(3, con.At(8, 4).fg);
  EXPECT_EQ(10, con.foreground());

  const DesignState& d = t.state;
  EXPECT_NEAR(3.24, d.Vb, 0.005);
  EXPECT_EQ(d.Vb, d.DefaultVb);
  EXPECT_NEAR(28.7, d.Fb, 0.05);
  EXPECT_EQ(d.Fb, d.DefaultFb);
  EXPECT_GT(d.IdealF3, 28.6f);
  EXPECT_EQ(EntryMode::FirstPass, d.Mode);
  EXPECT_EQ(4, d.DefaultOrder);
  EXPECT_FLOAT_EQ(0.52f, d.DefaultEqDamping);
  EXPECT_EQ(d.Fb, d.DefaultEqFrequency);
  EXPECT_EQ(d.Fb, d.DefaultEqFrequencyOrder6);
  EXPECT_NEAR(21.6, d.DefaultFbOrder6, 0.05);
  EXPECT_FLOAT_EQ(d.Fb - 0.25f * d.Fb, d.DefaultFbOrder6);
}

TEST(IdealAlignment, ValuesTooWideForThePicture) {
  // Qts 0.1: cut-off about 205 Hz and tuning about 100 Hz.
  TestSession t({"30", "0.1", "3"});
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  EXPECT_EQ(Pad(39) + "System cut-off (-3dB) is %205.2Hz.", t.console.Row(5));
  // The value reaches column 70, so the unit's print position is on the
  // next row and the lines under it move down by one.
  EXPECT_EQ(Pad(39) + "If the Vent frequency is %100.1", t.console.Row(6));
  EXPECT_EQ(Pad(69) + "Hz.", t.console.Row(7));
  EXPECT_EQ("   Default values for this first run are the above values.", t.console.Row(9));
  EXPECT_NEAR(100.1, t.state.Fb, 0.05);
}

TEST(IdealAlignment, VasInLitresAtTheSamePlace) {
  TestSession t({"30", "0.4", "0", "0", "0", "85"});
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  const std::vector<int> rows = {1, 2, 3, 3, 3, 3};
  EXPECT_EQ(rows, t.console.prompt_rows());
  // The row is not cleared: the earlier answer stands after the prompt.
  EXPECT_EQ("Driver Vas (liters^3)           ? 0", t.console.PromptText(3));
  EXPECT_EQ("Driver Vas (Ft^3)               ? 0", t.console.PromptText(4));
  EXPECT_FLOAT_EQ(85 * 0.03533569f, t.state.VasFt3);
  EXPECT_EQ(85, t.state.VasLiters);
  EXPECT_GT(t.state.VasFt3, 3.0f);
}

TEST(IdealAlignment, DatabaseDriverAndLoadedAlignment) {
  TestSession t;
  DesignState& d = t.state;
  d.DriverFromDatabase = 1;
  d.AlignmentLoaded = 1;
  d.Fs = 30;
  d.Qts = 0.4f;
  d.VasFt3 = 3;
  d.DefaultOrder = 6;
  d.DefaultEqDamping = 0.7f;
  d.DefaultEqFrequency = 33;
  d.DefaultFbOrder6 = 25;
  d.DefaultEqFrequencyOrder6 = 34;
  d.Vb = d.DefaultVb = 9;  // the loaded box, replaced by the ideal one
  d.Fb = d.DefaultFb = 40;
  d.Mode = EntryMode::ChangeAll;
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  EXPECT_TRUE(t.console.prompts().empty());
  EXPECT_EQ("In a 4th order system:", t.console.Row(1).substr(0, 22));
  // The current box values and their defaults are the ideal ones.
  EXPECT_NEAR(3.24, d.Vb, 0.005);
  EXPECT_EQ(d.Vb, d.DefaultVb);
  EXPECT_NEAR(28.7, d.Fb, 0.05);
  EXPECT_EQ(d.Fb, d.DefaultFb);
  EXPECT_EQ(EntryMode::FirstPass, d.Mode);
  EXPECT_EQ(6, d.DefaultOrder);
  EXPECT_FLOAT_EQ(0.7f, d.DefaultEqDamping);
  EXPECT_EQ(33, d.DefaultEqFrequency);
  EXPECT_EQ(25, d.DefaultFbOrder6);
  EXPECT_EQ(34, d.DefaultEqFrequencyOrder6);
  EXPECT_EQ(3, t.console.foreground());
}

TEST(DriverCompletion, RemainingValuesDefaultsAndXmaxInMillimetres) {
  TestSession t({"30", "0.4", "3", "0.44", "4.4", "", "0", "8", "", ""});
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  ASSERT_TRUE(DriverCompletion(t.session).ok());
  const DesignState& d = t.state;
  EXPECT_EQ(75, d.PowerRating);
  EXPECT_FLOAT_EQ(5.5f, d.Re);
  EXPECT_FLOAT_EQ(9.5f, d.PistonDiameterIn);
  EXPECT_EQ(8, d.XmaxMm);
  EXPECT_FLOAT_EQ(8 * 0.03937008f, d.XmaxIn);
  EXPECT_NEAR(0.4f, d.Qts, 1e-6);
  EXPECT_NEAR(20.3, d.RatedVoltage, 0.05);
  const std::vector<std::string> prompts = t.console.PromptTexts();
  EXPECT_EQ(" Driver ELECTRICAL Q (Qes)       ?", prompts[3]);
  EXPECT_EQ(" Driver THERMAL POWER RATING  (W)       ?", prompts[5]);
  // Xmax at the fixed row 9, over the line the alignment screen left there.
  EXPECT_EQ(" Driver PEAK EXCURSION in inches.(Xmax) ? iteration.", prompts[6]);
  EXPECT_EQ(" Driver PEAK EXCURSION in mm.    (Xmax) ? 0", prompts[7].substr(0, 43));
  EXPECT_EQ(9, t.console.prompt_rows()[6]);
  EXPECT_EQ(9, t.console.prompt_rows()[7]);
  EXPECT_EQ(" Driver D.C. RESISTANCE (Re)            ?", prompts[8]);
  EXPECT_EQ(10, t.console.prompt_rows()[8]);
  EXPECT_EQ("Enter zero (0) for Qms & Qes if not known.", t.console.Row(12));
}

TEST(DriverCompletion, UnknownQValues) {
  TestSession t({"30", "0.4", "3", "0", "0", "", "0.2", "", ""});
  ASSERT_TRUE(IdealAlignmentScreen(t.session).ok());
  ASSERT_TRUE(DriverCompletion(t.session).ok());
  EXPECT_EQ("Since you didn't know Qms, and Qes,", t.console.Row(1));
  EXPECT_EQ("Qms was assumed to be 4.0, thus Qes is calculated from Qts as  0.4444445", t.console.Row(2));
  EXPECT_EQ(3, t.console.row());
  EXPECT_FLOAT_EQ(1.6f / 3.6f, t.state.Qes);
  EXPECT_EQ(0, t.state.Qms);
  EXPECT_FLOAT_EQ(0.4f, t.state.Qts);
}

TEST(DriverCompletion, DatabaseDriverRecomputesQts) {
  TestSession t;
  DesignState& d = t.state;
  d.DriverFromDatabase = 1;
  d.Fs = 30;
  d.Qts = 0.9f;  // stored value, replaced
  d.VasFt3 = 3;
  d.Qes = 0.4f;
  d.Qms = 4;
  d.PowerRating = 75;
  d.XmaxIn = 0.2f;
  d.Re = 5.5f;
  d.PistonDiameterIn = 9.5f;
  ASSERT_TRUE(DriverCompletion(t.session).ok());
  EXPECT_TRUE(t.console.prompts().empty());
  EXPECT_NEAR(1.6 / 4.4, d.Qts, 1e-6);
  EXPECT_GT(d.PressurePerVolt, 0);
}

// Degenerate drivers are refused by name, then typed again (hand-typed) or
// left for the database (loaded).
// A typed value with which the formulas give no design is asked again at
// once, in the same place, with the reason on the line below it; the design
// then goes on with the value typed next.
TEST(BeginDesign, AsksAgainForValuesThatGiveNoDesign) {
  // Fs, Qts, Vas, Qes, Qms, power, Xmax, Re, piston diameter.
  const std::vector<std::string> kGood = {"30", "0.4", "3", "0.44", "4.4", "", "0.2", "", ""};
  const struct {
    size_t at;  // the answer refused first
    std::vector<std::string> refused;
    const char* reason;
  } kCases[] = {
      {0, {"0"}, "Fs must be above 0."},
      {0, {"-30"}, "Fs must be above 0."},
      {1, {"75"}, "A Qts of 4 or more gives no usable design: Qts must be below 4."},
      {1, {"4"}, "A Qts of 4 or more gives no usable design: Qts must be below 4."},
      {1, {"0"}, "Qts must be above 0."},
      {2, {"-3"}, "Vas must be above 0."},
      {3, {"-0.4"}, "Qes must be above 0."},
      {4, {"0"}, "With a Qes, Qms must be above 0."},
      {5, {"-1"}, "The power rating must be above 0."},
      {7, {"-5"}, "Re must be above 0."},
      {8, {"-9"}, "The piston diameter must be above 0."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> answers = kGood;
    answers.insert(answers.begin() + static_cast<long>(c.at), c.refused.begin(), c.refused.end());
    TestSession t(answers);
    EXPECT_EQ(Screen::kOrderStep, BeginDesign(t.session));
    EXPECT_EQ(0u, t.console.remaining());
    const size_t again = c.at + 1;  // the prompt that follows the refusal
    const int row = t.console.prompt_rows()[again];
    EXPECT_EQ(t.console.prompt_rows()[c.at], row);
    const ScreenImage& shown = t.console.prompts()[again];
    EXPECT_EQ(c.reason, shown.Row(row + 1));
    EXPECT_EQ(t.console.PromptText(c.at), t.console.PromptText(again));
    // The reason is gone once an answer is taken.
    EXPECT_EQ(std::string::npos, t.console.screen().Text().find(c.reason));
  }
  // Qms typed while Qes was given as unknown.
  TestSession q({"30", "0.4", "3", "0", "4", "0", "", "0.2", "", ""});
  EXPECT_EQ(Screen::kOrderStep, BeginDesign(q.session));
  EXPECT_EQ("Qes is 0 (not known), so Qms must be 0 too.", q.console.prompts()[5].Row(q.console.prompt_rows()[5] + 1));
  EXPECT_FLOAT_EQ(4 * 0.4f / 3.6f, q.state.Qes);
}

// Values that pass one by one can still put a driver quantity out of range:
// the pass is refused as a whole and the driver typed again.
TEST(BeginDesign, RefusesValuesThatOverflowTogether) {
  TestSession t({"1e38", "0.4", "3", "0.44", "4.4", "", "0.2", "", "", ""});
  EXPECT_EQ(Screen::kBeginDesign, BeginDesign(t.session));
  EXPECT_EQ(0u, t.console.remaining());
  const int row = t.console.prompt_rows().back();
  const ScreenImage& m = t.console.prompts().back();
  EXPECT_NE(std::string::npos, m.Row(row - 1).find("out of range")) << m.Text();
  EXPECT_EQ("Press RETURN to type the driver values again.", m.Row(row));
  EXPECT_EQ(std::string::npos, m.Text().find("Inf")) << m.Text();
}

TEST(BeginDesign, DatabaseDriverWithoutQValuesGoesBackToTheOpeningScreen) {
  TestSession t({""});
  DesignState& d = t.state;
  d.DriverFromDatabase = 1;
  d.Fs = 30;
  d.Qts = 0.4f;
  d.VasFt3 = 3;
  d.PowerRating = 75;
  d.XmaxIn = 0.2f;
  d.Re = 5.5f;
  d.PistonDiameterIn = 9.5f;
  EXPECT_EQ(Screen::kStartNewDesign, BeginDesign(t.session));
  EXPECT_NE(std::string::npos, t.console.prompts()[0].Text().find("Qes + Qms must not be 0"));
  EXPECT_EQ("Press RETURN to go back to the opening menu.", t.console.PromptText(0));
}

TEST(BeginDesign, ContinuesAtTheOrderStep) {
  TestSession t({"30", "0.4", "3", "0.44", "4.4", "", "0.2", "", ""});
  EXPECT_EQ(Screen::kOrderStep, BeginDesign(t.session));
}

// A driver ready for the order step, with the first-pass defaults of the
// ideal alignment of Fs 30, Qts 0.4, Vas 3.
void ReadyDriver(DesignState& d) { WorkedDriver(d); }

// Runs the entry steps from `first` until the simulation is next.
void RunEntry(Session& s, Screen first) {
  Screen next = first;
  while (next == Screen::kOrderStep || next == Screen::kOrderCheck) next = Dispatch(next, s);
  ASSERT_EQ(Screen::kSimulation, next);
}

TEST(OrderStep, EfficiencyBandwidthProductSuggestion) {
  const struct {
    float fs, qes;
    const char* line;
  } kCases[] = {
      {30, 0.5f, "EBP IS  60 , which suggests a 4th order system."},
      {30, 0.6f, "EBP IS  50 , which suggests a 2nd order system."},
      {55, 1, "EBP IS  55 , which suggests a 2nd order system."},
      {56, 1, "EBP IS  56 , which suggests a 4th order system."},
      {55.9f, 1, "EBP IS  55 , which suggests a 2nd order system."},
      // 33.6 / 0.6 is 55.999996 in single precision: the typed values mean 56.
      {33.6f, 0.6f, "EBP IS  56 , which suggests a 4th order system."},
  };
  for (const auto& c : kCases) {
    TestSession t({"2"});
    t.state.Fs = c.fs;
    t.state.Qes = c.qes;
    t.state.Mode = EntryMode::FirstPass;
    t.state.Vb = 1;
    t.console.SetForeground(10);
    EXPECT_EQ(Screen::kOrderCheck, OrderStep(t.session));
    const ScreenImage& m = t.console.prompts()[0];
    EXPECT_EQ("", m.Row(1));
    EXPECT_EQ("Efficiency Bandwidth Product...(Fs/Qes)", m.Row(2));
    EXPECT_EQ(c.line, m.Row(3));
    EXPECT_EQ(10, m.at(3, 1).fg);
    EXPECT_EQ(14, m.at(3, 9).fg);
    EXPECT_EQ(10, m.at(3, 13).fg);
    EXPECT_EQ("", m.Row(4));
    EXPECT_EQ("Enter System Order =>", m.Row(5));
  }
}

TEST(OrderStep, WrongOrderBecomesTheDefaultAndTheBlockRepeats) {
  TestSession t({"7", "", "1.9", "6.1", "4", "", ""});
  ReadyDriver(t.state);
  t.state.Mode = EntryMode::FirstPass;
  t.state.DefaultOrder = 4;
  t.state.DefaultVb = 3;
  t.state.DefaultFb = 30;
  RunEntry(t.session, Screen::kOrderStep);
  EXPECT_EQ(4, t.state.SystemOrder);
  EXPECT_EQ(4, t.state.DefaultOrder);
  size_t order_prompts = 0;
  for (size_t i = 0; i < t.console.prompts().size(); ++i) {
    if (t.console.PromptText(i) == "Enter System Order =>") {
      ++order_prompts;
      // The whole block again, under the previous text.
      EXPECT_EQ("EBP IS  68 , which suggests a 4th order system.",
                t.console.prompts()[i].Row(t.console.prompt_rows()[i] - 2));
    }
  }
  EXPECT_EQ(5u, order_prompts);
}

// Which questions each EntryMode asks, for every kind of system.
TEST(EntryModes, PromptsShown) {
  const char* O = "Enter System Order =>";
  const char* V = "BOX VOLUME (Ft^3)        ?";
  const char* F = "BOX VENT FREQUENCY (Hz.) ?";
  const char* D = "EQ Damping Coefficient  (D=.52 ==> 6 dB boost.) ?";
  const char* Q = "EQ Center Frequency (Hz.) ?";
  using P = std::vector<std::string>;
  const struct {
    float order;
    P first_pass, change_equalizer, change_box, change_all;
  } kCases[] = {
      {2, {O}, {}, {V}, {O, V}},
      {3, {O, Q}, {Q}, {V, Q}, {O, V, Q}},
      {3.5f, {O, D, Q}, {D, Q}, {V}, {O, V, D, Q}},
      {4, {O, V, F}, {}, {V, F}, {O, V, F}},
      {5, {O, V, F, Q}, {Q}, {V, F, Q}, {O, V, F, Q}},
      {6, {O, V, F, D, Q}, {D, Q}, {V, F}, {O, V, F, D, Q}},
      {2.5f, {O, V, F, D, Q}, {D, Q}, {V, F}, {O, V, F, D, Q}},
      {3.2f, {O, V, F, D, Q}, {D, Q}, {V, F}, {O, V, F, D, Q}},
      {4.5f, {O, V, F, D, Q}, {D, Q}, {V, F}, {O, V, F, D, Q}},
  };
  for (const auto& c : kCases) {
    const std::pair<EntryMode, const P*> modes[] = {{EntryMode::FirstPass, &c.first_pass},
                                                    {EntryMode::ChangeEqualizer, &c.change_equalizer},
                                                    {EntryMode::ChangeBox, &c.change_box},
                                                    {EntryMode::ChangeAll, &c.change_all}};
    for (const auto& [mode, expected] : modes) {
      TestSession t(std::vector<std::string>(8, ""));
      DesignState& d = t.state;
      ReadyDriver(d);
      d.Mode = mode;
      d.SystemOrder = d.DefaultOrder = c.order;
      d.DefaultVb = 2;
      d.DefaultFb = 30;
      d.DefaultFbOrder6 = 22;
      d.DefaultEqDamping = 0.52f;
      d.DefaultEqFrequency = d.DefaultEqFrequencyOrder6 = 30;
      RunEntry(t.session, mode == EntryMode::ChangeBox ? Screen::kOrderCheck : Screen::kOrderStep);
      EXPECT_EQ(*expected, t.console.PromptTexts()) << "order " << c.order << " mode " << static_cast<int>(mode);
    }
  }
}

TEST(EntryModes, DefaultsCarryFromPassToPassAndTheSixthOrderDefaults) {
  // First pass of a 6th-order design: RETURN everywhere takes the ideal
  // volume, three quarters of the ideal tuning, D 0.52 and the ideal tuning
  // as the equalizer frequency.
  TestSession t({"30", "0.4", "3", "0.44", "4.4", "", "0.2", "", "",  // driver
                 "6", "", "", "", "",                                  // first pass
                 "", "", "", "", "",                                   // change all, RETURN
                 "4", "2", ""});                                       // change all, order 4
  ASSERT_EQ(Screen::kOrderStep, BeginDesign(t.session));
  DesignState& d = t.state;
  const float ideal_vb = d.Vb, ideal_fb = d.Fb;
  RunEntry(t.session, Screen::kOrderStep);
  EXPECT_EQ(6, d.SystemOrder);
  EXPECT_EQ(ideal_vb, d.Vb);
  EXPECT_FLOAT_EQ(ideal_fb * 0.75f, d.Fb);
  EXPECT_NEAR(21.6, d.Fb, 0.05);
  EXPECT_FLOAT_EQ(0.52f, d.EqDamping);
  EXPECT_EQ(ideal_fb, d.EqFrequency);
  // Every accepted answer is the next default, for both tunings.
  EXPECT_EQ(d.Fb, d.DefaultFb);
  EXPECT_EQ(d.Fb, d.DefaultFbOrder6);

  const float fb6 = d.Fb;
  d.Mode = EntryMode::ChangeAll;
  RunEntry(t.session, Screen::kOrderStep);
  EXPECT_EQ(6, d.SystemOrder);
  EXPECT_EQ(ideal_vb, d.Vb);
  EXPECT_EQ(fb6, d.Fb);
  EXPECT_FLOAT_EQ(0.52f, d.EqDamping);
  EXPECT_EQ(ideal_fb, d.EqFrequency);

  d.Mode = EntryMode::ChangeAll;
  RunEntry(t.session, Screen::kOrderStep);
  EXPECT_EQ(4, d.SystemOrder);
  EXPECT_EQ(2, d.Vb);
  EXPECT_EQ(fb6, d.Fb);  // the 6th-order tuning became the default of all
  EXPECT_EQ(2, d.DefaultVb);
  EXPECT_EQ(0u, t.console.remaining());
}

TEST(EntryModes, ClosedBoxFirstPassTakesTheIdealVolume) {
  TestSession t({"2"});
  ReadyDriver(t.state);
  t.state.Mode = EntryMode::FirstPass;
  t.state.Vb = 3.24f;
  RunEntry(t.session, Screen::kOrderStep);
  EXPECT_FLOAT_EQ(3.24f, t.state.Vb);
}

TEST(EntryModes, InclusiveBounds) {
  const struct {
    std::vector<std::string> answers;
    float vb, fb, d, eq_hz;
  } kCases[] = {
      {{"20.1", "-1", "20", "9.9", "150.1", "150", "0.09", "1.81", "1.8", "4.9", "200.1", "200"}, 20, 150, 1.8f, 200},
      {{"0.001", "10", "0.1", "5"}, 0.001f, 10, 0.1f, 5},
  };
  for (const auto& c : kCases) {
    TestSession t(c.answers);
    ReadyDriver(t.state);
    t.state.Mode = EntryMode::ChangeAll;
    t.state.SystemOrder = 6;
    RunEntry(t.session, Screen::kOrderCheck);
    EXPECT_FLOAT_EQ(c.vb, t.state.Vb);
    EXPECT_FLOAT_EQ(c.fb, t.state.Fb);
    EXPECT_FLOAT_EQ(c.d, t.state.EqDamping);
    EXPECT_FLOAT_EQ(c.eq_hz, t.state.EqFrequency);
    EXPECT_EQ(0u, t.console.remaining());
    // A repeat is on the next line, with nothing cleared.
    const std::vector<int>& rows = t.console.prompt_rows();
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i - 1] + 1, rows[i]);
  }
}

}  // namespace
}  // namespace sono
