// The vent-length table: rows, verdicts at their exact bounds, colours.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "model/simulation.h"
#include "sonomain/outputs/vent_lengths.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

std::string Pad(int n) { return std::string(n, ' '); }

// A vented design as the simulation leaves it: alpha and h from Vb and Fb.
struct VentTable {
  explicit VentTable(float vb, float fb, float peak_vent_flow, float order = 4) : t({""}) {
    DesignState& d = t.state;
    d.Fs = 30;
    d.VasFt3 = 3;
    d.Vb = vb;
    d.Fb = fb;
    d.SystemOrder = order;
    d.ComplianceRatio = d.VasFt3 / d.Vb;
    d.TuningRatio = d.Fb / d.Fs;
    d.PeakVentFlow = peak_vent_flow;
    d.EqFrequency = 25;
    d.EqDamping = 10000;
    next = VentLengths(t.session);
    shown = t.console.prompts().at(0);
  }
  // Table row of diameter 1, 1.5, ... 5.
  int RowOf(float diameter) const {
    const int first = 12 + (HasEqualizerLine() ? 1 : 0);
    return first + static_cast<int>(std::lround((diameter - 1) * 2));
  }
  bool HasEqualizerLine() const { return shown.Row(5).rfind("EQUALIZER", 0) == 0; }
  std::string One(float diameter) const { return shown.Row(RowOf(diameter)).substr(36, 8); }
  std::string Two(float diameter) const {
    std::string row = shown.Row(RowOf(diameter));
    return row.size() > 68 ? row.substr(68) : "";
  }
  int OneColour(float diameter) const { return shown.at(RowOf(diameter), 37).fg; }
  int TwoColour(float diameter) const { return shown.at(RowOf(diameter), 69).fg; }

  TestSession t;
  Screen next;
  ScreenImage shown;
};

TEST(VentLengths, HeadingAndRowsOfATwoCubicFootBox) {
  VentTable v(2, 30, 0.128f);
  const ScreenImage& m = v.shown;
  EXPECT_EQ(Pad(9) + "DRIVER" + Pad(14) + "TEMPORARY", m.Row(1));
  EXPECT_EQ("BOX VOLUME=  2  Ft^3   BOX FREQUENCY=  30 Hz.", m.Row(2));
  EXPECT_EQ("ORDER :  4", m.Row(3));
  EXPECT_EQ("HEIGHT=  24.49  in.   WIDTH=  15.12  in.   DEPTH=  9.37  in.", m.Row(4));
  EXPECT_FALSE(v.HasEqualizerLine());
  EXPECT_EQ("", m.Row(5));
  EXPECT_EQ("    VENT LENGTHS FOR TYPICAL INTERNAL DIAMETERS OF PVC PIPE", m.Row(6));
  EXPECT_EQ(Pad(29) + "Inches", m.Row(7));
  EXPECT_EQ(10, m.at(6, 5).fg);
  EXPECT_EQ("DIAMETER         LENGTH       MACH            DUAL VENTS     MACH", m.Row(10));
  EXPECT_EQ("--------         ------       ----            ----------     ----", m.Row(11));
  EXPECT_EQ(14, m.at(10, 1).fg);
  // 3 inches: 2124 * 9 / 1800 - 0.732 * 3 = 8.424, two vents 19.044; both
  // too long for the 9.37-inch depth, and slow: no verdict.
  EXPECT_EQ("    3              8.42       0.069         |     19.04      0.017", m.Row(16));
  EXPECT_EQ(14, m.at(16, 37).fg);
  EXPECT_EQ("    1.5            1.56       0.276 Use Dual|     4.21       0.069  Best", m.Row(13));
  EXPECT_EQ(14, m.at(13, 37).fg);
  EXPECT_EQ(10, m.at(13, 69).fg);
  EXPECT_EQ(0, m.at(16, 37).bg);
  EXPECT_EQ(9, v.RowOf(5) - v.RowOf(1) + 1);
  EXPECT_EQ("", m.Row(21));
  EXPECT_EQ("    Press RETURN to continue.                    TALVEN", m.Row(22));
  EXPECT_EQ(10, m.at(22, 5).fg);
  // Then the opening choices, on a cleared screen.
  EXPECT_EQ(Screen::kOpeningMenu, v.next);
  EXPECT_EQ(std::string(25, '\n'), v.t.console.screen().Text());
}

TEST(VentLengths, NameFieldsAndConfigLabel) {
  TestSession t({""});
  DesignState& d = t.state;
  d.DriverMaker = "ACME LOUDSPEAKERS INC";  // 21: the first 17 are shown
  d.DriverModel = "W10-PRO-SERIES-XL";      // 17: the first 15
  d.ConfigLabel = "DUAL DRIVERS";
  d.Fs = 30;
  d.VasFt3 = 3;
  d.Vb = 2;
  d.Fb = 30;
  d.SystemOrder = 5;
  d.ComplianceRatio = 1.5f;
  d.TuningRatio = 1;
  d.EqFrequency = 25;
  d.EqDamping = 10000;
  VentLengths(t.session);
  const ScreenImage& m = t.console.prompts()[0];
  EXPECT_EQ(Pad(9) + "ACME LOUDSPEAKERS" + Pad(3) + "W10-PRO-SERIES-" + Pad(3) + "DUAL DRIVERS", m.Row(1));
  EXPECT_EQ("EQUALIZER FREQ. =  25  Hz.   D=  10000", m.Row(5));
}

TEST(VentLengths, EqualizerLineOnlyForEqualizedOrders) {
  for (float order : {4.0f, 5.0f, 6.0f, 4.5f}) {
    VentTable v(2, 30, 0.1f, order);
    EXPECT_EQ(order != 4, v.HasEqualizerLine()) << order;
  }
}

TEST(VentLengths, NegativeLengthsOfALargeBoxTunedHigh) {
  VentTable v(4, 40, 0.01f);
  for (float dia : {1.0f, 1.5f, 2.0f}) {
    EXPECT_EQ("NO !    ", v.One(dia)) << dia;
    EXPECT_EQ(4, v.OneColour(dia)) << dia;
    EXPECT_EQ(0, v.shown.at(v.RowOf(dia), 37).bg);
  }
  EXPECT_NE("NO !    ", v.One(2.5f));
  EXPECT_EQ("NO !", v.Two(1));
  EXPECT_EQ(4, v.TwoColour(1));
  EXPECT_NE("NO !", v.Two(1.5f));
  EXPECT_EQ("    1             -0.4        0.048 NO !    |    -0.07       0.012  NO !",
            v.shown.Row(v.RowOf(1)));
}

TEST(VentLengths, MachBounds) {
  // At 1 inch the Mach number is 4.85 * PeakVentFlow, rounded to 3 decimals.
  const struct {
    float peak;
    const char* one;
    int colour;
  } kCases[] = {
      {0.15f / 4.85f, "O.K.    ", 14},   // exactly 0.15
      {0.1512f / 4.85f, "Use Dual", 14},  // 0.151
      {0.0812f / 4.85f, "O.K.    ", 14},  // 0.081
      {0.08f / 4.85f, "        ", 14},    // exactly 0.08: on to the length test
  };
  for (const auto& c : kCases) {
    VentTable v(2, 30, c.peak);
    EXPECT_EQ(c.one, v.One(1)) << c.peak;
    EXPECT_EQ(c.colour, v.OneColour(1)) << c.peak;
  }
  // Exactly 0.08 at 2 inches, whose 3.26-inch vent fits: "Best".
  VentTable best(2, 30, 0.32f / 4.85f);
  EXPECT_EQ(" 0.08 ", best.shown.Row(best.RowOf(2)).substr(29, 6));
  EXPECT_EQ("Best    ", best.One(2));
  // Two vents: above 0.15 asks for larger pipes.
  VentTable fast(2, 30, 0.7f / 4.85f);
  EXPECT_EQ("Use Larger", fast.Two(1));
  EXPECT_EQ(14, fast.TwoColour(1));
}

// Fb for which the one-vent length at `diameter` is `length` in box `vb`.
float TuningFor(float vb, float diameter, float length) {
  return std::sqrt(2124 * diameter * diameter / ((length + 0.732f * diameter) * vb));
}

TEST(VentLengths, LengthAndDepthBounds) {
  // 0.75 inch exactly is not "Best"; 0.76 is.
  VentTable short_vent(1, TuningFor(1, 1, 0.75f), 0.001f);
  EXPECT_EQ("0.75", short_vent.shown.Row(short_vent.RowOf(1)).substr(19, 4));
  EXPECT_EQ("        ", short_vent.One(1));
  VentTable longer(1, TuningFor(1, 1, 0.76f), 0.001f);
  EXPECT_EQ("0.76", longer.shown.Row(longer.RowOf(1)).substr(19, 4));
  EXPECT_EQ("Best    ", longer.One(1));

  // A box whose cube edge is 10 inches is 6.2 deep: a 4.45-inch vent leaves
  // exactly 1.75 inches and is not "Best"; 4.44 is.
  const float vb = 1000.0f / 1728.0f;
  VentTable deep(vb, TuningFor(vb, 2, 4.45f), 0.001f);
  EXPECT_NE(std::string::npos, deep.shown.Row(4).find("DEPTH=  6.2  in."));
  EXPECT_EQ("4.45", deep.shown.Row(deep.RowOf(2)).substr(19, 4));
  EXPECT_EQ("        ", deep.One(2));
  VentTable fits(vb, TuningFor(vb, 2, 4.44f), 0.001f);
  EXPECT_EQ("4.44", fits.shown.Row(fits.RowOf(2)).substr(19, 4));
  EXPECT_EQ("Best    ", fits.One(2));
}

TEST(VentLengths, UnsimulatedOrEmptyBoxIsRefusedInOneLine) {
  TestSession t({""});
  t.state.SystemOrder = 4;
  t.state.Fb = 30;
  EXPECT_EQ(Screen::kOpeningMenu, VentLengths(t.session));
  const ScreenImage& m = t.console.prompts()[0];
  EXPECT_EQ("Cannot show the vent lengths: the box volume Vb must be above 0 (it is 0).", m.Row(1));
  EXPECT_EQ("    Press RETURN to continue.                    TALVEN", m.Row(3));
  // A box of almost nothing (an alignment loaded from a record that holds
  // next to nothing there) leaves every length out of range.
  VentTable tiny(5.545299e-38f, 18, 0.001f);
  EXPECT_NE(std::string::npos,
            tiny.shown.Text().find("Cannot show the vent lengths: the box volume Vb 5.545299E-38 gives no vent"));
  EXPECT_EQ(std::string::npos, tiny.shown.Text().find("Inf"));
}

}  // namespace
}  // namespace sono
