#include "model/simulation.h"
#include "testing/test_support.h"

#include <cmath>
#include <complex>
#include <string>

#include <gtest/gtest.h>

namespace sono {
namespace {

// The worked driver: Qes 0.44 and Qms 4.4 give Qts 0.4.
DesignState WorkedDriver() {
  DesignState d;
  sono::WorkedDriver(d);
  return d;
}

// An expected value written with the digits it is stated to: "-28.6" must
// match within 0.05, "104" within 0.5, "-0.40" within 0.005.
void ExpectStated(const char* stated, float actual, const std::string& what) {
  std::string s = stated;
  size_t point = s.find('.');
  int decimals = point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
  EXPECT_NEAR(std::stof(s), actual, 0.5 * std::pow(10.0, -decimals)) << what;
}

TEST(RoundTo, FloorOfHalfUp) {
  EXPECT_FLOAT_EQ(-0.12f, RoundTo2(-0.125f));
  EXPECT_FLOAT_EQ(0.13f, RoundTo2(0.125f));
  EXPECT_FLOAT_EQ(-1.0f, RoundTo2(-1.004f));
  EXPECT_FLOAT_EQ(0.15f, RoundTo3(0.1504f));
  EXPECT_FLOAT_EQ(-0.001f, RoundTo3(-0.0015f));
}

TEST(DerivedDriver, WorkedValues) {
  DesignState d = WorkedDriver();
  EXPECT_NEAR(0.4f, d.Qts, 1e-6);
  ExpectStated("20.3", d.RatedVoltage, "RatedVoltage");
  ExpectStated("0.243", d.PressurePerVolt, "PressurePerVolt");
  ExpectStated("0.000796", d.ExcursionPerVolt, "ExcursionPerVolt");
  // Qes and Qms unknown: Qes from Qts 0.4 with Qms taken as 4.
  EXPECT_FLOAT_EQ(1.6f / 3.6f, QesFromQts(0.4f));
  EXPECT_NEAR(1.6f / 4.4f, QtsFromQesQms(0.4f, 4.0f), 1e-6);
}

TEST(IdealAlignment, WorkedValues) {
  IdealAlignment a = ComputeIdealAlignment(30, 0.4f, 3);
  EXPECT_NEAR(3.24f, a.vb_ft3, 0.005);
  EXPECT_GT(a.f3_hz, 28.6f);
  EXPECT_LT(a.f3_hz, 28.7f);  // both shown as 28.7
  EXPECT_NEAR(28.7f, a.fb_hz, 0.05);
}

struct Row {
  int f;
  const char* rel_db;
  const char* spl_db;
  const char* power_w;
};

void ExpectRows(const DesignState& d, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    std::string at = " at " + std::to_string(r.f) + " Hz";
    EXPECT_EQ(static_cast<float>(r.f), d.FrequencyHz[r.f]) << at;
    if (r.rel_db) ExpectStated(r.rel_db, d.RelativeResponseDb[r.f], "RelativeResponseDb" + at);
    if (r.spl_db) ExpectStated(r.spl_db, d.MaxSplDb[r.f], "MaxSplDb" + at);
    if (r.power_w) ExpectStated(r.power_w, d.MaxInputPowerW[r.f], "MaxInputPowerW" + at);
  }
}

// Every stored result carries two decimals at most.
void ExpectTwoDecimals(const DesignState& d) {
  for (int f = 10; f <= 200; ++f) {
    for (float v : {d.RelativeResponseDb[f], d.MaxSplDb[f], d.MaxInputPowerW[f]}) {
      EXPECT_EQ(v, RoundTo2(v)) << f << " Hz";
    }
  }
}

TEST(Simulate, ClosedBoxOrder2) {
  DesignState d = WorkedDriver();
  d.SystemOrder = 2;
  d.Vb = 1.5f;
  d.FrequencyHz[5] = 0;
  ASSERT_TRUE(CheckDesign(d).ok());
  Simulate(d);
  ExpectRows(d, {{10, "-28.6", "78.7", "66.9"},
                 {30, "-10.1", "97.7", "75"},
                 {50, "-3.53", "104", "75"},
                 {100, "-0.40", "107", "75"},
                 {200, "-0.04", "108", "75"}});
  EXPECT_FLOAT_EQ(2.0f, d.ComplianceRatio);
  EXPECT_EQ(0.0f, d.PeakVentFlow);
  for (int f = 10; f <= 200; ++f) EXPECT_EQ(0.0f, d.VentFlow[f]);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(0.0f, d.FrequencyHz[f] + d.RelativeResponseDb[f] + d.MaxSplDb[f]);
  ExpectTwoDecimals(d);
}

TEST(Simulate, ClosedBoxIsTheSecondOrderHighPass) {
  // The vented model with the vent at a ten-thousandth of Fs and no leakage
  // is the closed box of fc = Fs sqrt(1 + alpha), Qtc = Qts sqrt(1 + alpha).
  for (float vb : {0.5f, 1.5f, 6.0f}) {
    DesignState d = WorkedDriver();
    d.SystemOrder = 2;
    d.Vb = vb;
    Simulate(d);
    const double root = std::sqrt(1.0 + 3.0 / vb);
    const double fc = 30 * root, qtc = 0.4 * root;
    for (int f = 10; f <= 200; ++f) {
      const double u2 = std::pow(f / fc, 2);
      const double db = 10 * std::log10(u2 * u2 / (std::pow(1 - u2, 2) + u2 / (qtc * qtc)));
      EXPECT_NEAR(db, d.RelativeResponseDb[f], 0.015) << "Vb " << vb << " at " << f << " Hz";
    }
  }
}

TEST(Simulate, VentedBoxOrder4) {
  DesignState d = WorkedDriver();
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
  ASSERT_TRUE(CheckDesign(d).ok());
  Simulate(d);
  // alpha 1, h 1: a1 = a3 = 37/14, a2 = 47/14, F0 = 30 Hz.
  EXPECT_FLOAT_EQ(37.0f / 14.0f, d.CoefA1);
  EXPECT_FLOAT_EQ(47.0f / 14.0f, d.CoefA2);
  EXPECT_FLOAT_EQ(37.0f / 14.0f, d.CoefA3);
  EXPECT_FLOAT_EQ(30.0f, d.NormFrequency);
  ExpectRows(d, {{10, "-38.3", "60.6", "9.55"},
                 {20, "-14.3", "88.7", "24.3"},
                 {30, "-2.65", "105", "75"},
                 {40, "-0.33", "108", "75"},
                 {100, "-0.08", "108", "75"}});
  ExpectStated("0.128", d.PeakVentFlow, "PeakVentFlow");
  int peak_f = 10;
  for (int f = 10; f <= 200; ++f) {
    if (d.VentFlow[f] > d.VentFlow[peak_f]) peak_f = f;
  }
  EXPECT_EQ(27, peak_f);
  EXPECT_EQ(d.PeakVentFlow, d.VentFlow[27]);
  ExpectTwoDecimals(d);
}

TEST(Simulate, VentedBoxAgainstTheTransferFunction) {
  // A tuning away from Fs (h 4/3, alpha 1.5), so that h and h^2 differ:
  // the response is |s^4 / D(s)| with Thiele's coefficients for box losses
  // QL, the cone excursion is that of the box's own resonance over D(s), and
  // the vent flow is p Fb^2 / f^3.
  DesignState d = WorkedDriver();
  d.SystemOrder = 4;
  d.Vb = 2;
  d.Fb = 40;
  ASSERT_TRUE(CheckDesign(d).ok());
  Simulate(d);
  const double fs = 30, qts = 0.4, ql = 7, h = 40.0 / 30, alpha = 1.5, sh = std::sqrt(h);
  const double a1 = (ql + h * qts) / (sh * ql * qts);
  const double a2 = (h + (alpha + 1 + h * h) * ql * qts) / (h * ql * qts);
  const double a3 = (h * ql + qts) / (sh * ql * qts);
  const double rated_v = d.RatedVoltage, xmax_m = 0.2 * 0.0254, p_per_v = d.PressurePerVolt;
  double peak_flow = 0;
  for (int f = 10; f <= 200; ++f) {
    const std::complex<double> s(0, f / (sh * fs));
    const std::complex<double> den = std::pow(s, 4) + a1 * std::pow(s, 3) + a2 * s * s + a3 * s + 1.0;
    const double g = std::abs(std::pow(s, 4) / den);
    const double x = std::abs((s * s / h + s / (ql * sh) + 1.0) / den);
    const double v = std::min(xmax_m / (d.ExcursionPerVolt * x), rated_v);
    const double flow = p_per_v * g * v * 40 * 40 / std::pow(f, 3);
    peak_flow = std::max(peak_flow, flow);
    const std::string at = " at " + std::to_string(f) + " Hz";
    EXPECT_NEAR(20 * std::log10(g), d.RelativeResponseDb[f], 0.006) << at;
    EXPECT_NEAR(20 * std::log10(p_per_v * g * v * 50000), d.MaxSplDb[f], 0.006) << at;
    EXPECT_NEAR(v * v / 5.5, d.MaxInputPowerW[f], 0.006 + 1e-5 * v * v) << at;
    EXPECT_NEAR(flow, d.VentFlow[f], 1e-4 * flow) << at;
  }
  EXPECT_NEAR(peak_flow, d.PeakVentFlow, 1e-4 * peak_flow);
}

TEST(Simulate, ClosedBoxSecondOrderEqualizer) {
  DesignState order2 = WorkedDriver();
  order2.SystemOrder = 2;
  order2.Vb = 1.5f;
  Simulate(order2);

  DesignState d = WorkedDriver();
  d.SystemOrder = 3.5f;
  d.Vb = 1.5f;
  d.EqDamping = 0.52f;
  d.EqFrequency = 40;
  ASSERT_TRUE(CheckDesign(d).ok());
  Simulate(d);
  ExpectRows(d, {{10, "-52.3", nullptr, nullptr},
                 {40, "-0.33", nullptr, "20.3"},
                 {60, "1.57", nullptr, "32.2"}});
  EXPECT_NEAR(15000, d.MaxInputPowerW[10], 500);  // "about 15 thousand"
  EXPECT_FLOAT_EQ(0.52f, d.EqDamping);
  for (int f = 10; f <= 200; ++f) EXPECT_EQ(order2.MaxSplDb[f], d.MaxSplDb[f]) << f << " Hz";
}

TEST(Simulate, FirstOrderEqualizerOverwritesDamping) {
  // Each order against the same box without an equalizer: the difference is
  // a first-order high-pass at the equalizer frequency, 1 / sqrt(1 + (25/f)^2).
  const struct {
    float order, plain_order;
  } kCases[] = {{3, 2}, {5, 4}, {2.5f, 4}, {4.5f, 4}};
  for (const auto& c : kCases) {
    DesignState plain = WorkedDriver();
    plain.SystemOrder = c.plain_order;
    plain.Vb = 2;
    plain.Fb = 30;
    Simulate(plain);

    DesignState d = WorkedDriver();
    d.SystemOrder = c.order;
    d.Vb = 2;
    d.Fb = 30;
    d.EqDamping = 0.7f;
    d.EqFrequency = 25;
    ASSERT_TRUE(CheckDesign(d).ok()) << c.order;
    Simulate(d);
    EXPECT_EQ(10000.0f, d.EqDamping) << c.order;
    EXPECT_FLOAT_EQ(25.0f / 30.0f / 10000.0f, d.EqFrequencyRatio) << c.order;
    for (int f : {10, 25, 50, 100, 200}) {
      const double high_pass_db = -10 * std::log10(1 + std::pow(25.0 / f, 2));
      EXPECT_NEAR(high_pass_db, d.RelativeResponseDb[f] - plain.RelativeResponseDb[f], 0.011)
          << "order " << c.order << " at " << f << " Hz";
    }
  }
}

TEST(Simulate, ResultsDoNotDependOnThePreviousRun) {
  DesignState d = WorkedDriver();
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
  Simulate(d);
  DesignState fresh = d;
  d.SystemOrder = 2;
  Simulate(d);
  EXPECT_EQ(0.0f, d.PeakVentFlow);
  d.SystemOrder = 4;
  Simulate(d);
  EXPECT_EQ(fresh.MaxSplDb, d.MaxSplDb);
  EXPECT_EQ(fresh.PeakVentFlow, d.PeakVentFlow);
}

TEST(Simulate, ProgressSeesEveryFrequencyInOrder) {
  DesignState d = WorkedDriver();
  d.SystemOrder = 2;
  d.Vb = 1.5f;
  int expected = 10;
  Simulate(d, [&](int f) { EXPECT_EQ(expected++, f); });
  EXPECT_EQ(201, expected);
}

// Degenerate values are refused by name before anything is computed.
TEST(CheckDesign, NamesTheDegenerateValue) {
  struct Case {
    const char* what;
    void (*change)(DesignState&);
    const char* message;
  };
  const Case kCases[] = {
      {"Qts negative", [](DesignState& d) { d.Qts = -0.4f; }, "Qts must be above 0 (it is -0.4)"},
      {"Fs zero", [](DesignState& d) { d.Fs = 0; }, "Fs must be above 0 (it is 0)"},
      {"Re zero", [](DesignState& d) { d.Re = 0; }, "Re must be above 0 (it is 0)"},
      {"Xmax zero", [](DesignState& d) { d.XmaxIn = 0; }, "Xmax must be above 0"},
      {"piston zero", [](DesignState& d) { d.PistonDiameterIn = 0; }, "the piston diameter must be above 0"},
      {"Vb zero", [](DesignState& d) { d.Vb = 0; }, "the box volume Vb must be above 0 (it is 0)"},
      {"Vb negative", [](DesignState& d) { d.Vb = -2; }, "Vb must be above 0 (it is -2)"},
      {"order 7", [](DesignState& d) { d.SystemOrder = 7; }, "order must be from 2 to 6 (it is 7)"},
      {"huge Fs", [](DesignState& d) { d.Fs = 1e30f; ComputeDerivedDriver(d); }, "pressure per volt"},
      {"tiny Qts", [](DesignState& d) { d.Qts = 1e-30f; }, "no finite result at 10 Hz"},
  };
  for (const Case& c : kCases) {
    DesignState d = WorkedDriver();
    d.SystemOrder = 4;
    d.Vb = 3;
    d.Fb = 30;
    c.change(d);
    Status s = CheckDesign(d);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_EQ(0u, s.message().find("Cannot simulate: ")) << s.message();
    EXPECT_NE(std::string::npos, s.message().find(c.message)) << c.what << ": " << s.message();
    EXPECT_LE(s.message().size(), 80u) << s.message();
  }
}

TEST(CheckDriverEntry, QValues) {
  DesignState d = WorkedDriver();
  d.Qes = d.Qms = 0;
  d.Qts = 4;
  EXPECT_NE(std::string::npos, CheckDriverEntry(d, true).message().find("Qts is 4"));
  d.Qts = 5;
  EXPECT_NE(std::string::npos, CheckDriverEntry(d, true).message().find("below 4 (it is 5)"));
  d.Qts = 0.4f;
  EXPECT_TRUE(CheckDriverEntry(d, true).ok());
  EXPECT_NE(std::string::npos, CheckDriverEntry(d, false).message().find("Qes + Qms must not be 0"));
  d.Qes = 0.4f;
  EXPECT_NE(std::string::npos, CheckDriverEntry(d, false).message().find("Qms must be above 0 (it is 0)"));
  d.Qms = 4;
  EXPECT_TRUE(CheckDriverEntry(d, false).ok());
  d.PowerRating = -75;
  EXPECT_NE(std::string::npos, CheckDriverEntry(d, false).message().find("power rating must be above 0"));
}

TEST(CheckIdealAlignment, RefusesWhatThePowersCannotTake) {
  DesignState d = WorkedDriver();
  EXPECT_TRUE(CheckIdealAlignment(d).ok());
  d.Qts = 0;
  EXPECT_NE(std::string::npos, CheckIdealAlignment(d).message().find("Qts must be above 0"));
  d.Qts = 1e-35f;
  EXPECT_NE(std::string::npos, CheckIdealAlignment(d).message().find("out of range"));
}

}  // namespace
}  // namespace sono
