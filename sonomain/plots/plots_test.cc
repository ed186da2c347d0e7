/*
 * Checks both plots from the outside: results go into the session state, BodePlot or ExcursionPlot
 * runs, and the tests read back the scan results in the state, the text screen captured at the
 * prompt and the pixels on the graphics screen. All but the last test start from constant result
 * arrays, most often changing a few elements, so that expected values can be worked by hand; the
 * last one simulates a real design. Each plot waits once for RETURN, so a session needs one
 * scripted answer per plot.
 */
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/simulation.h"
#include "sonomain/plots/plot_frame.h"
#include "sonomain/plots/plot_screens.h"
#include "sonomain/session/test_session.h"
#include "testing/test_support.h"

namespace sono {
namespace {

// Results as the simulation leaves them: elements 10..200 filled, 0..9 zero.
void FillResults(DesignState& d, float response_db, float power_w, float spl_db) {
  // Elements 0 to 9 stay untouched. The Bode scan reports the frequency one element below the one
  // that qualifies, so element 9 can be read, and its zero then appears as a 0 Hz point.
  for (int f = 10; f <= 200; ++f) {
    d.FrequencyHz[f] = static_cast<float>(f);
    d.RelativeResponseDb[f] = response_db;
    d.MaxInputPowerW[f] = power_w;
    d.MaxSplDb[f] = spl_db;
  }
}

// Off-scale values: no curve marks at all, so only the frame is drawn.
constexpr float kOffScaleDb = -30, kOffScaleW = 1000, kOffScaleSpl = 0;

// Both ends are included, so y 99 to 103 looks at five pixels.
int LitInColumn(const GraphicsScreen& g, int x, int y_from, int y_to) {
  int n = 0;
  for (int y = y_from; y <= y_to; ++y) n += g.Pixel(x, y);
  return n;
}

// The corners are included: x 8 to 15 by y 184 to 191 is one text cell of 8 by 8 pixels.
int LitInBox(const GraphicsScreen& g, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += LitInColumn(g, x, y0, y1);
  return n;
}

// Each case bends a flat 0 dB response. The expected points are the frequencies just below the
// last one at or under -2.5 dB and the last one at or under -9.5 dB; the hump is the highest
// response above 0 dB.
TEST(BodePlot, ScansForTheMinus3AndMinus10DbPointsAndTheHump) {
  struct Case {
    const char* what;
    void (*shape)(DesignState&);
    float three_db, ten_db, hump_db;
  };
  const Case kCases[] = {
      {"rising response: one frequency below the last qualifying one",
       [](DesignState& d) {
         // The last frequency at -20 dB is 30 and the last at -5 dB is 40, which gives 29 and 39.
         // The hump is the value at 50 Hz, 0.5 + 0.5 = 1 dB.
         for (int f = 10; f <= 30; ++f) d.RelativeResponseDb[f] = -20;
         for (int f = 31; f <= 40; ++f) d.RelativeResponseDb[f] = -5;
         for (int f = 41; f <= 50; ++f) d.RelativeResponseDb[f] = 0.5f + 0.01f * f;
       },
       39, 29, 0.5f + 0.01f * 50},
      {"exactly -2.5 and -9.5 dB count",
       [](DesignState& d) {
         // The -9.5 dB at 80 Hz is also under -2.5 dB, so 80 replaces 60 for the -3 dB point and
         // both results are 79.
         d.RelativeResponseDb[60] = -2.5f;
         d.RelativeResponseDb[80] = -9.5f;
       },
       79, 79, 0},
      {"a dip above 10 Hz after the low end rose again",
       [](DesignState& d) {
         // Only 10 Hz is low enough for the -10 dB point, while the later dip at 120 Hz moves the
         // -3 dB point on to 119.
         d.RelativeResponseDb[10] = -12;
         d.RelativeResponseDb[120] = -2.6f;
       },
       119, 0 /*10 Hz qualifies: element 9*/, 0},
      {"at or below -2.5 dB at 10 Hz only reads element 9, which is 0",
       [](DesignState& d) { d.RelativeResponseDb[10] = -40; }, 0, 0, 0},
      {"nothing below -2.5 dB", [](DesignState& d) { d.RelativeResponseDb[100] = 3.25f; }, 0, 0, 3.25f},
  };
  for (const Case& c : kCases) {
    TestSession t({""});
    DesignState& d = t.state;
    FillResults(d, 0, 75, 100);
    c.shape(d);
    d.ThreeDbPoint = 55;  // left from an earlier plot
    d.TenDbPoint = 44;
    // No case reaches 9 dB, so a hump carried over from an earlier plot would show in the result.
    d.HumpDb = 9;
    EXPECT_EQ(Screen::kOutputMenu, BodePlot(t.session)) << c.what;
    EXPECT_FLOAT_EQ(c.three_db, d.ThreeDbPoint) << c.what;
    EXPECT_FLOAT_EQ(c.ten_db, d.TenDbPoint) << c.what;
    EXPECT_FLOAT_EQ(c.hump_db, d.HumpDb) << c.what;
    EXPECT_EQ(PlotKind::kBode, d.LastPlot);
    EXPECT_TRUE(t.console.graphics_mode()) << "the output menu switches back to text";
  }
}

// Prefixes such as -2 are the level labels in column 1; the legend starts in column 7. Among these
// orders 4, 5 and 6 show Fb, 3, 3.5, 5 and 6 show the equalizer frequency, and only 3.5 and 6 show
// D.
TEST(BodePlot, LegendByOrderAndThePrompt) {
  struct Case {
    float order;
    const char* fb_row;  // rows 8, 11, 12 as shown; the level labels stand in column 1
    const char* eq_row;
    const char* d_row;
    const char* order_row;
  };
  const Case kCases[] = {
      {2, "-2", "-5", "-6", "-4    Order= 2"},
      {3, "-2", "-5    EQ at 40 Hz.", "-6", "-4    Order= 3"},
      {3.5f, "-2", "-5    EQ at 40 Hz.", "-6    D= 0.52", "-4    Order= 3.5"},
      {4, "-2    Fb= 30 Hz.", "-5", "-6", "-4    Order= 4"},
      {5, "-2    Fb= 30 Hz.", "-5    EQ at 40 Hz.", "-6", "-4    Order= 5"},
      {6, "-2    Fb= 30 Hz.", "-5    EQ at 40 Hz.", "-6    D= 0.52", "-4    Order= 6"},
  };
  for (const Case& c : kCases) {
    TestSession t({""});
    DesignState& d = t.state;
    FillResults(d, -1, 75, 100);
    // -3 dB at 30 Hz gives 29, -11 dB at 20 Hz gives 19, and 1.25 dB at 90 Hz is the hump. The -1
    // dB elsewhere affects none of the three.
    d.RelativeResponseDb[30] = -3;
    d.RelativeResponseDb[20] = -11;
    d.RelativeResponseDb[90] = 1.25f;
    d.SystemOrder = c.order;
    d.Vb = 1.5f;
    d.Fb = 30;
    d.EqFrequency = 40;
    d.EqDamping = 0.52f;
    (void)BodePlot(t.session);
    const ScreenImage& shown = t.console.prompts().at(0);
    EXPECT_EQ("+3    The -3 dB point is  29  Hz.", shown.Row(3)) << c.order;
    EXPECT_EQ("+2     and the - 10 dB point is  19  Hz.", shown.Row(4));
    EXPECT_EQ("+1     with a  1.25  dB. hump.", shown.Row(5));
    EXPECT_EQ("-1    Vb= 1.5 Ft^3", shown.Row(7));
    EXPECT_EQ(c.fb_row, shown.Row(8)) << c.order;
    EXPECT_EQ(c.order_row, shown.Row(10));
    EXPECT_EQ(c.eq_row, shown.Row(11)) << c.order;
    EXPECT_EQ(c.d_row, shown.Row(12)) << c.order;
    EXPECT_EQ("( Bode Plot )             Press RETURN to continue.               TALVEN", t.console.PromptText(0));
    EXPECT_EQ(24, t.console.prompt_rows().at(0));
  }
}

// The two sessions differ in the response at one frequency only, so the difference in lit pixels
// is that single mark.
TEST(BodePlot, MarksOnlyBetweenY1AndY170) {
  // y = 43.23684211 - 7.94736842 R: +5.3 dB gives y 1.12, +5.4 dB gives 0.32;
  // -16.0 dB gives 170.4.
  struct Case {
    float db;
    bool drawn;
  };
  // NaN fails the comparisons in MarkShown, so it is left out just like a value off the scale.
  const Case kCases[] = {{5.3f, true}, {5.4f, false}, {-15.9f, true}, {-16.0f, false}, {NAN, false}};
  const int f = 150;
  const float x = PlotX(150);
  for (const Case& c : kCases) {
    TestSession t({""});
    FillResults(t.state, kOffScaleDb, 75, 100);
    (void)BodePlot(t.session);
    // 150 Hz lies at x 546.6. The box stops at y 169 to leave out the frequency axis at y 170; for
    // -15.9 dB, whose mark is centred on 170, the two upper pixels of the mark are what raises the
    // count.
    const int frame_only = LitInBox(t.console.graphics(), 540, 0, 555, 169);
    TestSession u({""});
    FillResults(u.state, kOffScaleDb, 75, 100);
    u.state.RelativeResponseDb[f] = c.db;
    (void)BodePlot(u.session);
    const GraphicsScreen& g = u.console.graphics();
    const int with_mark = LitInBox(g, 540, 0, 555, 169);
    if (!c.drawn) {
      EXPECT_EQ(0, with_mark - frame_only) << c.db;
      continue;
    }
    EXPECT_GT(with_mark, frame_only) << c.db;
    const int y = static_cast<int>(std::lround(43.23684211 - 7.94736842 * c.db));
    const int cx = static_cast<int>(std::lround(x));
    EXPECT_TRUE(g.Pixel(cx, y) && g.Pixel(cx - 1, y - 1) && g.Pixel(cx + 1, y + 1) && g.Pixel(cx - 1, y + 1) &&
                g.Pixel(cx + 1, y - 1))
        << c.db;
  }
}

// Off-scale responses keep the curve away, so the pixels examined belong to the frame alone.
TEST(BodePlot, FramePixels) {
  TestSession t({""});
  FillResults(t.state, kOffScaleDb, 75, 100);
  (void)BodePlot(t.session);
  const GraphicsScreen& g = t.console.graphics();
  // Axes.
  EXPECT_TRUE(g.Pixel(30, 170) && g.Pixel(635, 170) && g.Pixel(30, 100) && g.Pixel(30, 169));
  EXPECT_FALSE(g.Pixel(29, 170) || g.Pixel(636, 170) || g.Pixel(30, 171));
  // The grid line near 200 Hz: 15 dashes of 3, crossed by the 0 dB line and
  // the frequency axis.
  EXPECT_EQ(15 * 3 + 2, LitInColumn(g, 603, 0, 175));
  // The dashes cover y 4 to 6, 16 to 18 and so on, the last one 172 to 174.
  EXPECT_TRUE(g.Pixel(603, 4) && g.Pixel(603, 6) && !g.Pixel(603, 7) && g.Pixel(603, 174));
  // 20 Hz: x = 35 + 435 log10 2 = 165.9 (below the legend's rows).
  EXPECT_TRUE(g.Pixel(166, 136) && g.Pixel(166, 138) && !g.Pixel(166, 135) && !g.Pixel(165, 136));
  // The dashes of 10, 20, ... 100 Hz at x = 35 + 435 log10(n), rounded: one
  // dash from y 100 to 102, the pixels beside it dark.
  const int kGridX[] = {35, 166, 243, 297, 339, 373, 403, 428, 450, 470};
  for (int x : kGridX) {
    EXPECT_EQ(3, LitInColumn(g, x, 99, 103)) << x;
    EXPECT_FALSE(g.Pixel(x - 1, 101) || g.Pixel(x + 1, 101)) << x;
  }
  // 20 of the 21 ticks lie below row 1; x 28 has nothing else from y 8 to 175.
  EXPECT_EQ(20, LitInColumn(g, 28, 8, 175));
  // The last tick is at y 163, because the next step, 171, passes the loop's limit of 166.
  EXPECT_TRUE(g.Pixel(27, 163) && g.Pixel(34, 163) && !g.Pixel(35, 163));
  // 0 dB solid from x 23; -3 and -10 dB dashed, 3 pixels every 5 from 24
  // up to 621 (the ticks at y 67 and 123 cover x 27 to 34).
  EXPECT_TRUE(g.Pixel(23, 43) && !g.Pixel(22, 43));
  // Dashes cover x 34 to 36 and 39 to 41, which leaves 37 and 38 dark; the last one covers 619 to
  // 621.
  for (int y : {67, 123}) {
    EXPECT_TRUE(g.Pixel(24, y) && g.Pixel(26, y) && !g.Pixel(37, y) && !g.Pixel(38, y) && g.Pixel(39, y) &&
                g.Pixel(621, y));
    EXPECT_FALSE(g.Pixel(622, y) || g.Pixel(23, y));
  }
  // Labels in their cells.
  EXPECT_EQ('+', g.CellText(1, 1));
  // Row 16 holds the -10 label, whose second character is 1.
  EXPECT_EQ('1', g.CellText(16, 2));
  EXPECT_EQ('2', g.CellText(23, 20));
  // The text 200 Hz starts in column 75, which puts its H in column 79.
  EXPECT_EQ('H', g.CellText(23, 79));
}

// Every text cell of both plots, with curves off the scale: level labels,
// frequency labels of row 23, name line, legend and the row-24 prompt.
TEST(Plots, WholeTextScreen) {
  // With -30 dB everywhere the last qualifying frequency is 200, so both points read 199.
  const std::string bode_screen =
      "+5dB\n"
      "+4       MAKER               MODEL             DUAL DRIVERS\n"
      "+3    The -3 dB point is  199  Hz.\n"
      "+2     and the - 10 dB point is  199  Hz.\n"
      "+1     with a  0  dB. hump.\n"
      " 0\n"
      "-1    Vb= 1.5 Ft^3\n"
      "-2    Fb= 30 Hz.\n"
      "-3\n"
      "-4    Order= 6\n"
      "-5    EQ at 40 Hz.\n"
      "-6    D= 0.52\n"
      "-7\n-8\n-9\n-10\n-11\n-12\n-13\n-14\n-15\n"
      "\n"
      "   10              20        30     40   50  60  70  8  9 100             200 Hz\n"
      "( Bode Plot )             Press RETURN to continue.               TALVEN\n"
      "\n";
  // Pmin and SPLmax keep their starting values, because 1000 W is not below 1000 and 0 dB is not
  // above 0.
  const std::string excursion_screen =
      "125dB                                                                       200W\n"
      "SPL      MAKER               MODEL             DUAL DRIVERS\n"
      "\n"
      "120                                                                         175W\n"
      "     Pmin= 1000 W.\n"
      "     SPLmax= 0 dB.\n"
      "115                                                                         150W\n"
      "\n\n"
      "110                                                                         125W\n"
      "\n\n"
      "105                                                                         100W\n"
      "\n\n"
      "100                                                                          75W\n"
      "\n\n"
      " 95                                                                          50W\n"
      "\n\n"
      " 90                                                                          25W\n"
      "   10              20        30     40   50  60  70  8  9 100             200 Hz\n"
      "(  SPL &   POWER vs. FREQ.)  Press RETURN to continue.           TALVEN\n"
      "\n";
  for (bool bode : {true, false}) {
    TestSession t({""});
    DesignState& d = t.state;
    // These values give y of about 282, -760 and 599, all outside the range 1 to 170.
    FillResults(d, kOffScaleDb, kOffScaleW, kOffScaleSpl);
    d.DriverMaker = "MAKER";
    d.DriverModel = "MODEL";
    d.DriverCount = 2;
    d.DualConfig = 1;
    d.SystemOrder = 6;
    d.Vb = 1.5f;
    d.Fb = 30;
    d.EqFrequency = 40;
    d.EqDamping = 0.52f;
    (void)(bode ? BodePlot(t.session) : ExcursionPlot(t.session));
    EXPECT_EQ(bode ? bode_screen : excursion_screen, t.console.prompts().at(0).Text()) << bode;
  }
}

// The scan for Pmin starts at 20 Hz, so a lower power at 10 to 19 Hz must not appear. SPLmax is
// rounded to a whole dB.
TEST(ExcursionPlot, ScansPminFrom20HzAndRoundsSplMax) {
  struct Case {
    const char* what;
    float low_power_w;  // at 10..19 Hz
    float power_w;      // from 20 Hz
    float spl_peak_db;  // at 100 Hz, all others 90
    float pmin, splmax;
  };
  const Case kCases[] = {
      {"10..19 Hz do not count", 1, 50, 98.5f, 50, 99},
      {"98.4 rounds down", 9, 20, 98.4f, 20, 98},
      {"1000 W or more everywhere leaves 1000", 5, 1200, 110.49f, 1000, 110},
  };
  for (const Case& c : kCases) {
    TestSession t({""});
    DesignState& d = t.state;
    FillResults(d, 0, c.power_w, 90);
    for (int f = 10; f <= 19; ++f) d.MaxInputPowerW[f] = c.low_power_w;
    // This changes only the 1200 W case, to 1201 W; both are above 1000, so Pmin keeps its
    // starting value.
    d.MaxInputPowerW[150] = c.power_w + (c.power_w < 1000 ? 0 : 1);
    d.MaxSplDb[100] = c.spl_peak_db;
    d.HumpDb = 2.5f;
    EXPECT_EQ(Screen::kOutputMenu, ExcursionPlot(t.session));
    EXPECT_FLOAT_EQ(c.pmin, d.Pmin) << c.what;
    EXPECT_FLOAT_EQ(c.splmax, d.SPLmax) << c.what;
    EXPECT_FLOAT_EQ(2.5f, d.HumpDb) << "only the Bode plot resets the hump";
    EXPECT_EQ(PlotKind::kExcursionLimit, d.LastPlot);
  }
}

TEST(ExcursionPlot, LegendKeySymbolsAndFrame) {
  TestSession t({""});
  DesignState& d = t.state;
  FillResults(d, 0, kOffScaleW, kOffScaleSpl);
  // 1 W at 15 Hz must not become Pmin. 9.55 W at 20 Hz does, although its y of 184.7 is too low on
  // the screen for a mark.
  d.MaxInputPowerW[15] = 1;
  d.MaxInputPowerW[20] = 9.55f;
  d.MaxSplDb[45] = 98.5f;
  d.MaxSplDb[46] = 80;  // below 90 dB: no mark
  (void)ExcursionPlot(t.session);
  const ScreenImage& shown = t.console.prompts().at(0);
  EXPECT_EQ("     Pmin= 9.55 W.", shown.Row(5));
  EXPECT_EQ("     SPLmax= 99 dB.", shown.Row(6));
  EXPECT_EQ("(  SPL &   POWER vs. FREQ.)  Press RETURN to continue.           TALVEN", shown.Row(24));
  EXPECT_EQ(24, t.console.prompt_rows().at(0));
  EXPECT_EQ("125dB", shown.Row(1).substr(0, 5));
  // Index 76 is column 77, where the power scale is printed.
  EXPECT_EQ("200W", shown.Row(1).substr(76));
  EXPECT_EQ(" 90", shown.Row(22).substr(0, 3));
  EXPECT_EQ(" 25W", shown.Row(22).substr(76));

  const GraphicsScreen& g = t.console.graphics();
  // The cross is centred on (12, 187), in the blank after the opening bracket of the row-24 text.
  for (auto [x, y] : {std::pair{11, 186}, {13, 186}, {12, 187}, {13, 188}, {11, 188}}) {
    EXPECT_TRUE(g.Pixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(5, LitInBox(g, 8, 184, 15, 191)) << "cross key in a blank cell";
  for (auto [x, y] : {std::pair{78, 186}, {78, 188}, {79, 184}, {79, 185}, {79, 187}, {79, 189}, {79, 190},
                      {80, 186}, {80, 188}}) {
    EXPECT_TRUE(g.Pixel(x, y)) << x << "," << y;
  }
  // The centre is at x 79, the last pixel column of its cell, so the pixels at x 80 fall into the
  // next one. Both cells must be blank for the count to be 9.
  EXPECT_EQ(9, LitInBox(g, 72, 184, 87, 191)) << "barred cross key in two blank cells";
  // 7 grid lines and the frequency axis cross x 500; 13 ticks below row 1.
  EXPECT_EQ(8, LitInColumn(g, 500, 0, 175));
  EXPECT_TRUE(g.Pixel(610, 147) && !g.Pixel(611, 147) && !g.Pixel(500, 171));
  // There are 14 ticks from y 3 to 159. Counting starts at y 8 because the 125dB label of row 1
  // extends over x 28.
  EXPECT_EQ(13, LitInColumn(g, 28, 8, 175));
  // The one SPL mark at 45 Hz: 98.5 dB at y 129.4; the power of 20 Hz is
  // below 25 W and unmarked.
  const int x45 = static_cast<int>(std::lround(PlotX(45)));
  // 45 Hz lies at x 319, clear of the dotted lines at 297 and 339, so the box holds just the five
  // pixels of the cross.
  EXPECT_EQ(5, LitInBox(g, x45 - 2, 125, x45 + 2, 140)) << "between the grid lines at 123 and 147";
}

// In double precision 90 dB gives about 170.0000001 and 25 W about 170.00000015, both above the
// limit; rounding to single precision makes them exactly 170, and MarkShown accepts them. At the
// top, 125.4 dB gives y 1.09 and is drawn, while 125.6 dB gives 0.14 and is not.
TEST(ExcursionPlot, NinetyDbAnd25WLandExactlyOnY170) {
  struct Case {
    float spl_db, power_w;
    bool spl_drawn, power_drawn;
  };
  const Case kCases[] = {{90, 25, true, true}, {89.99f, 24.99f, false, false}, {125.6f, 202.5f, false, false},
                         {125.4f, 201.5f, true, true}};
  for (const Case& c : kCases) {
    TestSession t({""});
    FillResults(t.state, 0, kOffScaleW, kOffScaleSpl);
    // The two values sit at different frequencies, x 547 and 581, so neither mark can light the
    // pixel examined for the other.
    t.state.MaxSplDb[150] = c.spl_db;
    t.state.MaxInputPowerW[180] = c.power_w;
    (void)ExcursionPlot(t.session);
    const GraphicsScreen& g = t.console.graphics();
    const int xs = static_cast<int>(std::lround(PlotX(150)));
    const int xp = static_cast<int>(std::lround(PlotX(180)));
    const float ys = static_cast<float>(599.4285714 - 4.77142857 * c.spl_db);
    const float yp = static_cast<float>(193.8571429 - 0.95428571 * c.power_w);
    // The pixel below right of the centre belongs to no grid line or axis.
    EXPECT_EQ(c.spl_drawn, g.Pixel(xs + 1, static_cast<int>(std::lround(ys)) + 1)) << c.spl_db;
    // Three pixels below the centre is the lower tip of the bar; for 25 W that is y 173, below the
    // frequency axis.
    EXPECT_EQ(c.power_drawn, g.Pixel(xp, static_cast<int>(std::lround(yp)) + 3)) << c.power_w;
  }
}

// --save-graphics: each plot is saved under the name of what it shows.
TEST(Plots, SavedPicturesAreNamedAfterThePlot) {
  TempDir dir;
  TestSession t({"", ""});
  t.console.set_graphics_dir(dir.path());
  FillResults(t.state, -3, 75, 100);
  (void)BodePlot(t.session);
  (void)ExcursionPlot(t.session);
  // The number runs on across the plots of a session, so the excursion picture is 002 although it
  // is the first of its kind.
  EXPECT_TRUE(std::filesystem::exists(dir.File("bode-001.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("excursion-002.png")));
  EXPECT_EQ(2u, dir.EntryCount());
}

// Blanks are expected for one driver, for none, and for a DualConfig of 2.5 that matches no
// mounting. The names are longer than their fields, to show the cuts at 17 and 15 characters.
TEST(PlotFrame, ConfigLabelAndNameLine) {
  struct Case {
    float count, config;
    const char* label;
  };
  const Case kCases[] = {{1, 1, "          "}, {1, 2, "          "}, {2, 1, "DUAL DRIVERS"},
                         {2, 2, "PUSH-PULL"},  {2, 3, "ISOBARIC"},   {2, 2.5f, "          "},
                         {0, 3, "          "}};
  for (const Case& c : kCases) {
    for (bool bode : {true, false}) {
      TestSession t({""});
      DesignState& d = t.state;
      FillResults(d, 0, 75, 100);
      d.DriverCount = c.count;
      d.DualConfig = c.config;
      d.DriverMaker = "ABCDEFGHIJKLMNOPQRSTU";
      d.DriverModel = "0123456789ABCDEFGH";
      (void)(bode ? BodePlot(t.session) : ExcursionPlot(t.session));
      EXPECT_EQ(c.label, d.ConfigLabel) << c.count << " " << c.config;
      const std::string row2 = t.console.prompts().at(0).Row(2);
      // Row drops trailing blanks, so a blank label shows as nothing. Otherwise three blanks
      // precede it, as the cut model name ends in column 44 and the label starts in column 48.
      const std::string label_shown = c.label[0] == ' ' ? "" : "   " + std::string(c.label);
      // Index 9 is column 10, where the maker's name starts; this skips the scale label, which
      // differs between the plots.
      EXPECT_EQ("ABCDEFGHIJKLMNOPQ   0123456789ABCDE" + label_shown, row2.substr(9)) << c.count << " " << c.config;
      // The label is printed even when blank: its ten cells hold text.
      EXPECT_NE(0, t.console.graphics().CellText(2, 48));
    }
  }
}

// The worked order-4 design: Fs 30, Qes 0.44, Qms 4.4, Vas 3 ft^3, Re 5.5,
// piston 9.5 in, Xmax 0.2 in, 75 W, in a 3 ft^3 box tuned to 30 Hz. Its
// response is -2.65 dB at 30 Hz and -2.13 dB at 31 Hz, never above 0 dB; its
// power is 24.3 W at 20 Hz and rises to 75 W; its SPL levels off at 108 dB.
TEST(Plots, LegendsOfTheWorkedOrder4Design) {
  // Follows a design all the way to the legends: Simulate fills the arrays once, and both plots
  // read them.
  TestSession t({"", ""});
  DesignState& d = t.state;
  WorkedVentedDesign(d);
  d.DriverCount = 1;
  // A design that fails the check ends the test here, before it is simulated.
  ASSERT_TRUE(CheckDesign(d).ok());
  Simulate(d);

  (void)BodePlot(t.session);
  const ScreenImage& bode = t.console.prompts().at(0);
  // 30 Hz, at -2.65 dB, is the last frequency at or under -2.5 dB, so the legend shows 29.
  EXPECT_EQ("+3    The -3 dB point is  29  Hz.", bode.Row(3));
  EXPECT_EQ("+2     and the - 10 dB point is  22  Hz.", bode.Row(4));
  EXPECT_EQ("+1     with a  0  dB. hump.", bode.Row(5));
  EXPECT_EQ("-1    Vb= 3 Ft^3", bode.Row(7));
  EXPECT_EQ("-2    Fb= 30 Hz.", bode.Row(8));
  EXPECT_EQ("-4    Order= 4", bode.Row(10));
  EXPECT_EQ("+4       DRIVER              TEMPORARY", bode.Row(2));

  (void)ExcursionPlot(t.session);
  const ScreenImage& excursion = t.console.prompts().at(1);
  // The minimum is at 20 Hz, where the scan for Pmin begins, because the power rises from there.
  EXPECT_EQ("     Pmin= 24.34 W.", excursion.Row(5));
  EXPECT_EQ("     SPLmax= 108 dB.", excursion.Row(6));
  EXPECT_EQ("          ", d.ConfigLabel);
}

}  // namespace
}  // namespace sono
