/*
 * Runs the dual-driver screen through a scripted console and checks the equivalent driver left in
 * the design state. Each test builds a fresh loaded driver, because the screen overwrites its
 * values in place and a second run would combine them again. Typed answers are consumed in order,
 * mounting first and then wiring, with one extra answer for each refusal.
 */
#include <gtest/gtest.h>

#include "sonomain/database/database_screens.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

// A driver of Vas 2 ft^3, Re 6 ohms, diameter 8 in and 50 W, just loaded.
struct Loaded : TestSession {
  explicit Loaded(std::vector<std::string> answers) : TestSession(std::move(answers)) {
  DesignState& st = state;
  st.VasFt3 = 2, st.Re = 6, st.PistonDiameterIn = 8, st.PowerRating = 50;
  st.Fs = 30, st.Qes = 0.5f, st.Qms = 2, st.Qts = 0.4f, st.XmaxIn = 0.25f;
  st.DriverCount = 2;
  }
};

TEST(DualDrivers, SixCombinations) {
  const struct {
    const char* mounting;
    const char* wiring;
    float vas, re;
  } kCases[] = {
      {"1", "1", 4, 3}, {"1", "2", 4, 12}, {"2", "1", 4, 3},
      {"2", "2", 4, 12}, {"3", "1", 1, 3}, {"3", "2", 1, 12},
  };
  // Mounting decides Vas and wiring decides Re, independently: 2 ft^3 doubles to 4 or, for
  // mounting 3, halves to 1, while 6 ohms becomes 3 in parallel or 12 in series.
  for (const auto& c : kCases) {
    Loaded t({c.mounting, c.wiring});
    EXPECT_EQ(Screen::kBeginDesign, DualDrivers(t.session));
    const DesignState& st = t.state;
    const std::string which = std::string(c.mounting) + "/" + c.wiring;
    EXPECT_FLOAT_EQ(c.vas, st.VasFt3) << which;
    EXPECT_FLOAT_EQ(c.re, st.Re) << which;
    EXPECT_FLOAT_EQ(16, st.PistonDiameterIn) << which;  // twice, not sqrt(2) times
    EXPECT_FLOAT_EQ(100, st.PowerRating) << which;
    EXPECT_FLOAT_EQ(std::stof(c.mounting), st.DualConfig);
    EXPECT_FLOAT_EQ(std::stof(c.wiring), st.DualWiring);
    // One driver's resonance, Q values and excursion.
    EXPECT_FLOAT_EQ(30, st.Fs);
    EXPECT_FLOAT_EQ(0.5f, st.Qes);
    EXPECT_FLOAT_EQ(2, st.Qms);
    EXPECT_FLOAT_EQ(0.4f, st.Qts);
    EXPECT_FLOAT_EQ(0.25f, st.XmaxIn);
  }
}

TEST(DualDrivers, ScreenAndDefaults) {
  // An empty answer reads as 0, which the screen turns into choice 1 for both questions.
  Loaded t({"", ""});
  EXPECT_EQ(Screen::kBeginDesign, DualDrivers(t.session));
  EXPECT_EQ(1, t.state.DualConfig);
  EXPECT_EQ(1, t.state.DualWiring);
  EXPECT_FLOAT_EQ(4, t.state.VasFt3);
  const ScreenImage& first = t.console.prompts()[0];
  EXPECT_EQ("           DUAL-DRIVERS", first.Row(1));
  EXPECT_EQ("  (3.)  Compound Woofer (Isobarik).", first.Row(6));
  EXPECT_EQ("   Pick the type of Dual Woofer system you want. (1)", t.console.PromptText(0));
  EXPECT_EQ(10, t.console.prompt_rows()[0]);
  const ScreenImage& second = t.console.prompts()[1];
  EXPECT_EQ("   How are they going to be wired?  (1)", second.Row(14));
  EXPECT_EQ(" (1.) for PARALLEL.", second.Row(16));
  EXPECT_EQ(" (2.) for SERIES.", t.console.PromptText(1));
  EXPECT_EQ(17, t.console.prompt_rows()[1]);
}

TEST(DualDrivers, OutOfRangeAnswersAreAskedAgain) {
  // Mounting refuses 4 and -1 and takes the first 3; wiring, which stops at 2, refuses the second
  // 3 and takes 2. Hence prompts 0 to 2 are mounting, 3 and 4 wiring.
  Loaded t({"4", "-1", "3", "3", "2"});
  EXPECT_EQ(Screen::kBeginDesign, DualDrivers(t.session));
  EXPECT_EQ(std::vector<int>({10, 10, 10, 17, 17}), t.console.prompt_rows());
  EXPECT_FLOAT_EQ(1, t.state.VasFt3);
  EXPECT_FLOAT_EQ(12, t.state.Re);
  // Asked again, the wiring lines stand in the prompt colour.
  EXPECT_EQ(14, t.console.prompts()[3].at(16, 2).fg);
  EXPECT_EQ(10, t.console.prompts()[4].at(16, 2).fg);
  // Each refused answer is rubbed out before the question is asked again.
  EXPECT_EQ("   Pick the type of Dual Woofer system you want. (1)", t.console.PromptText(1));
  EXPECT_EQ("   Pick the type of Dual Woofer system you want. (1)", t.console.PromptText(2));
  EXPECT_EQ(" (2.) for SERIES.", t.console.PromptText(4));
  // Only refused answers are rubbed out, so the accepted 2 stays on the screen.
  EXPECT_EQ(" (2.) for SERIES. 2", t.console.Row(17));
}

// The range check lets fractions through: 1.5 lies between 0 and 2 but equals neither wiring, so
// Re, diameter and power keep their loaded values. Mounting 2.5 still doubles Vas, as 1 does.
TEST(DualDrivers, FractionalWiringChangesOnlyVas) {
  for (const auto& [mounting, vas] : {std::pair{"1", 4.0f}, std::pair{"3", 1.0f}, std::pair{"2.5", 4.0f}}) {
    Loaded t({mounting, "1.5"});
    EXPECT_EQ(Screen::kBeginDesign, DualDrivers(t.session));
    EXPECT_FLOAT_EQ(vas, t.state.VasFt3) << mounting;
    EXPECT_FLOAT_EQ(6, t.state.Re);
    EXPECT_FLOAT_EQ(8, t.state.PistonDiameterIn);
    EXPECT_FLOAT_EQ(50, t.state.PowerRating);
  }
}

}  // namespace
}  // namespace sono
