#include "model/analysis.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "model/driver_values.h"
#include "model/simulation.h"
#include "model/units.h"

namespace sono {
namespace {

constexpr double kPi = std::numbers::pi;

// The tests' driver: Fs 25 Hz, Qes 0.4, Qms 4 (Qts 4/11), Vas 2.78125 ft^3,
// Re 6 ohms, a 10 in piston, Xmax 0.2 in, 80 W. In a 1 ft^3 closed box alpha
// is 89/32, exact in binary, and Qtc = Qts sqrt(1 + alpha) = 1/sqrt(2).
DesignState TestDriver() {
  DesignState d;
  d.Fs = 25;
  d.Qes = 0.4f;
  d.Qms = 4;
  d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  d.VasFt3 = 2.78125f;
  d.Re = 6;
  d.PistonDiameterIn = 10;
  d.XmaxIn = 0.2f;
  d.PowerRating = 80;
  d.DriverCount = 1;
  ComputeDerivedDriver(d);
  return d;
}

DesignState Design(DesignState d, float order, float vb, float fb = 0, float eq_frequency = 30,
                   float eq_damping = 0.6f) {
  d.SystemOrder = order;
  d.Vb = vb;
  d.Fb = fb;
  d.EqFrequency = eq_frequency;
  d.EqDamping = eq_damping;
  EXPECT_TRUE(CheckDesign(d).ok()) << "order " << order;
  Simulate(d);
  return d;
}

Analysis Analyse(const DesignState& d, AnalysisOptions o = {}) {
  Analysis a;
  Status s = AnalyzeDesign(d, o, &a);
  EXPECT_TRUE(s.ok()) << s.message();
  return a;
}

// The driver's own mechanical values, from its Thiele/Small values as
// textbooks give them.
struct Mechanics {
  double sd_m2, cms, mms, bl;
};
Mechanics MechanicsOf(const DesignState& d) {
  Mechanics m;
  const double r = 0.5 * d.PistonDiameterIn * 0.0254, ws = 2 * kPi * d.Fs;
  m.sd_m2 = kPi * r * r;
  m.cms = d.VasFt3 * 0.0283168 / (1.18 * 345 * 345 * m.sd_m2 * m.sd_m2);
  m.mms = 1 / (ws * ws * m.cms);
  m.bl = std::sqrt(ws * m.mms * d.Re / d.Qes);
  return m;
}

// The closed box as the second-order high-pass s^2 / (s^2 + wc/Q s + wc^2).
struct HighPass2 {
  double fc, q;
  std::complex<double> At(double f) const {
    const std::complex<double> s(0, f / fc);
    return s * s / (s * s + s / q + 1.0);
  }
  // -d arg / d w, in ms.
  double DelayMs(double f) const {
    const double wc = 2 * kPi * fc, w = 2 * kPi * f;
    return 1000 * (wc / q) * (wc * wc + w * w) / (std::pow(wc * wc - w * w, 2) + std::pow(wc * w / q, 2));
  }
};

size_t IndexOf(const Analysis& a, double f) {
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    if (std::fabs(a.frequency_hz[i] - f) < 1e-9) return i;
  }
  ADD_FAILURE() << f << " Hz is not on the grid";
  return 0;
}

TEST(Analysis, ResponseAndLimitsAreTheSimulationsForEveryDesign) {
  struct Case {
    float order, vb, fb;
    float count, mounting, wiring;
  };
  const Case kCases[] = {{2, 1, 0, 1, 1, 1},    {3, 1, 0, 1, 1, 1},    {3.5f, 1, 0, 1, 1, 1},
                         {4, 3, 30, 1, 1, 1},   {5, 3, 30, 1, 1, 1},   {6, 3, 22, 1, 1, 1},
                         {2.5f, 2, 28, 1, 1, 1}, {4.5f, 2, 40, 1, 1, 1}, {2, 2, 0, 2, 1, 1},
                         {4, 4, 28, 2, 2, 2},   {3.5f, 1, 0, 2, 3, 1}, {6, 2, 25, 2, 3, 2}};
  for (const Case& c : kCases) {
    DesignState driver = TestDriver();
    driver.DriverCount = c.count;
    driver.DualConfig = c.mounting;
    driver.DualWiring = c.wiring;
    if (c.count == 2) {
      ApplyDualDrivers(driver);
      ComputeDerivedDriver(driver);
    }
    const DesignState d = Design(driver, c.order, c.vb, c.fb);
    const Analysis a = Analyse(d);
    ASSERT_EQ(191u, a.frequency_hz.size());
    for (int f = 10; f <= 200; ++f) {
      const size_t i = f - 10;
      EXPECT_EQ(f, a.frequency_hz[i]);
      // The stored response is rounded to 0.01 dB and computed in singles.
      EXPECT_NEAR(d.RelativeResponseDb[f], a.response_db[i], 0.0051)
          << "order " << c.order << ", " << c.count << " drivers, at " << f << " Hz";
      EXPECT_NEAR(std::pow(10, a.response_db[i] / 20), std::abs(a.response[i]), 1e-12);
      // The pressure and excursion factors' 753 and 0.3535 are four digits
      // of rho0 and c: 0.0004 dB, 1e-4 of the power.
      EXPECT_NEAR(d.MaxSplDb[f], a.max_spl_db[i], 0.006) << "order " << c.order << " at " << f << " Hz";
      EXPECT_NEAR(d.MaxInputPowerW[f], a.max_power_w[i], 0.0051 + 2e-4 * a.max_power_w[i])
          << "order " << c.order << ", " << c.count << " drivers, at " << f << " Hz";
    }
  }
}

TEST(Analysis, ClosedBoxPhaseAndGroupDelayAreTheSecondOrderHighPass) {
  for (float vb : {0.5f, 1.0f, 4.0f}) {
    const DesignState d = Design(TestDriver(), 2, vb);
    AnalysisOptions o;
    o.grid = FrequencyGrid::PerOctave(1, 20000, 24);
    const Analysis a = Analyse(d, o);
    const double root = std::sqrt(1 + 2.78125 / vb);
    const HighPass2 hp{25 * root, 4.0 / 11 * root};
    for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
      const double f = a.frequency_hz[i];
      const std::string at = "Vb " + std::to_string(vb) + " at " + std::to_string(f) + " Hz";
      // -u^2 / (1 - u^2 + j u / Q): from 180 degrees down to 0.
      const double u = f / hp.fc, phase = 180 - 180 / kPi * std::atan2(u / hp.q, 1 - u * u);
      EXPECT_NEAR(phase, a.phase_deg[i], 0.01) << at;
      EXPECT_NEAR(hp.DelayMs(f), a.group_delay_ms[i], 1e-3 * hp.DelayMs(f) + 1e-6) << at;
    }
  }
}

TEST(Analysis, GroupDelayIsTheSlopeOfTheUnwrappedPhase) {
  // Vented boxes with and without each equalizer: -d phase / d w by central
  // differences of the phase on a fine grid against the analytic delay, and
  // no jump anywhere from 1 Hz to 20 kHz.
  const struct {
    float order, fb;
  } kCases[] = {{4, 30}, {5, 30}, {6, 22}, {3.5f, 0}};
  for (const auto& c : kCases) {
    const DesignState d = Design(TestDriver(), c.order, 2, c.fb, 20, 0.3f);
    AnalysisOptions o;
    o.grid = FrequencyGrid::PerOctave(1, 20000, 400);
    const Analysis a = Analyse(d, o);
    EXPECT_NEAR(0, a.phase_deg.back(), 3) << c.order;  // the passband
    for (size_t i = 1; i + 1 < a.frequency_hz.size(); ++i) {
      const double dw = 2 * kPi * (a.frequency_hz[i + 1] - a.frequency_hz[i - 1]);
      const double slope_ms = -1000 * (a.phase_deg[i + 1] - a.phase_deg[i - 1]) * kPi / 180 / dw;
      ASSERT_NEAR(a.group_delay_ms[i], slope_ms, 2e-4 * std::fabs(slope_ms) + 1e-6)
          << "order " << c.order << " at " << a.frequency_hz[i] << " Hz";
      ASSERT_LT(std::fabs(a.phase_deg[i + 1] - a.phase_deg[i]), 5) << a.frequency_hz[i];
    }
  }
  // Far below tuning the bare vented box leads by nearly 360 degrees, and a
  // second-order equalizer adds nearly 180 more.
  AnalysisOptions o;
  o.grid = FrequencyGrid::Linear(1, 1, 1);
  EXPECT_NEAR(360, Analyse(Design(TestDriver(), 4, 2, 30), o).phase_deg[0], 10);
  EXPECT_NEAR(540, Analyse(Design(TestDriver(), 6, 2, 30, 30, 0.5f), o).phase_deg[0], 15);
}

TEST(Analysis, ClosedBoxImpedancePeaksAtFcWithReTimesOnePlusQmsOverQes) {
  for (float vb : {0.5f, 1.0f, 4.0f}) {
    const DesignState d = Design(TestDriver(), 2, vb);
    const double fc = 25 * std::sqrt(1 + 2.78125 / vb);
    AnalysisOptions o;
    o.grid = FrequencyGrid::Linear(fc - 1, fc + 1, 0.001);
    const Analysis a = Analyse(d, o);
    size_t peak = 0;
    for (size_t i = 0; i < a.impedance_ohm.size(); ++i) {
      if (a.impedance_ohm[i] > a.impedance_ohm[peak]) peak = i;
    }
    EXPECT_NEAR(fc, a.frequency_hz[peak], 0.002) << vb;
    EXPECT_NEAR(6 * (1 + 4 / 0.4), a.impedance_ohm[peak], 1e-4) << vb;
    EXPECT_NEAR(0, a.impedance_phase_deg[peak], 0.01) << vb;  // resistive at resonance
  }
}

// The impedance maxima and the minimum between them on a fine grid.
struct TwoPeaks {
  double low_hz, high_hz, min_hz;
};
TwoPeaks PeaksOf(const Analysis& a) {
  std::vector<size_t> maxima;
  size_t min = 0;
  for (size_t i = 1; i + 1 < a.impedance_ohm.size(); ++i) {
    const double z = a.impedance_ohm[i];
    if (z > a.impedance_ohm[i - 1] && z >= a.impedance_ohm[i + 1]) maxima.push_back(i);
  }
  EXPECT_EQ(2u, maxima.size());
  if (maxima.size() != 2) return {};
  for (size_t i = maxima[0]; i <= maxima[1]; ++i) {
    if (a.impedance_ohm[i] < a.impedance_ohm[min] || i == maxima[0]) min = i;
  }
  return {a.frequency_hz[maxima[0]], a.frequency_hz[maxima[1]], a.frequency_hz[min]};
}

TEST(Analysis, VentedBoxImpedanceHasTwoPeaksAroundAMinimumNearFb) {
  // With little loss the peaks are those of the lossless box: fL fH = Fs Fb
  // and fL^2 + fH^2 = Fb^2 + (1 + alpha) Fs^2, the minimum at Fb.
  DesignState driver = TestDriver();
  driver.Qms = 200;
  driver.Qts = QtsFromQesQms(driver.Qes, driver.Qms);
  const DesignState d = Design(driver, 4, 2.78125f, 30);  // alpha 1
  AnalysisOptions o;
  o.grid = FrequencyGrid::Linear(5, 100, 0.005);
  o.leakage_q = 1000;
  const TwoPeaks p = PeaksOf(Analyse(d, o));
  EXPECT_NEAR(25.0 * 30, p.low_hz * p.high_hz, 0.5);
  EXPECT_NEAR(30 * 30 + 2 * 25 * 25, p.low_hz * p.low_hz + p.high_hz * p.high_hz, 1.5);
  EXPECT_NEAR(30, p.min_hz, 0.01);

  // The tests' driver with the design model's leakage Q 7: still two peaks, the
  // minimum within a few per cent of Fb.
  for (float fb : {20.0f, 30.0f, 45.0f}) {
    const TwoPeaks q = PeaksOf(Analyse(Design(TestDriver(), 4, 2, fb), o));
    EXPECT_LT(q.low_hz, fb);
    EXPECT_GT(q.high_hz, fb);
    EXPECT_NEAR(fb, q.min_hz, 0.03 * fb) << fb;
  }
}

TEST(Analysis, VoiceCoilInductanceIsInSeriesAndCombinedByTheWiring) {
  const struct {
    float count, wiring;
    double factor;
  } kCases[] = {{1, 1, 1}, {2, 1, 0.5}, {2, 2, 2}};
  for (const auto& c : kCases) {
    DesignState driver = TestDriver();
    driver.DriverCount = c.count;
    driver.DualWiring = c.wiring;
    if (c.count == 2) {
      ApplyDualDrivers(driver);
      ComputeDerivedDriver(driver);
    }
    const DesignState d = Design(driver, 4, 3, 28);
    AnalysisOptions o;
    o.grid = FrequencyGrid::PerOctave(10, 20000, 3);
    const Analysis plain = Analyse(d, o);
    o.le_mh = 1.5;
    const Analysis with_le = Analyse(d, o);
    for (size_t i = 0; i < plain.frequency_hz.size(); ++i) {
      const double f = plain.frequency_hz[i];
      const std::complex<double> z = std::polar(plain.impedance_ohm[i], plain.impedance_phase_deg[i] * kPi / 180);
      const std::complex<double> expected = z + std::complex<double>(0, 2 * kPi * f * 1.5e-3 * c.factor);
      EXPECT_NEAR(std::abs(expected), with_le.impedance_ohm[i], 1e-9 * std::abs(expected)) << f;
      EXPECT_NEAR(std::arg(expected) * 180 / kPi, with_le.impedance_phase_deg[i], 1e-7) << f;
      EXPECT_EQ(plain.response_db[i], with_le.response_db[i]);
    }
  }
}

TEST(Analysis, ExcursionFollowsTheDisplacementFormula) {
  // Closed box: x = sqrt(2) V Bl Cms / (Re (1 + alpha)) / |1 - (f/fc)^2 + j f/(fc Qtc)|,
  // one-way peak at an rms drive V.
  const DesignState d = Design(TestDriver(), 2, 1);
  const Mechanics m = MechanicsOf(d);
  const double alpha = 2.78125, v = std::sqrt(10.0 * 6);
  const HighPass2 hp{25 * std::sqrt(1 + alpha), 1 / std::sqrt(2.0)};
  AnalysisOptions o;
  o.grid = FrequencyGrid::PerOctave(1, 400, 6);
  o.input_power_w = 10;
  const Analysis a = Analyse(d, o);
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    const double f = a.frequency_hz[i];
    const double x0_mm = 1000 * std::sqrt(2.0) * v * m.bl * m.cms / (6 * (1 + alpha));
    const double expected = x0_mm * std::abs(hp.At(f)) / std::pow(f / hp.fc, 2);
    EXPECT_NEAR(expected, a.excursion_mm[i], 2e-4 * expected) << f << " Hz";
  }
  // Far below its tuning a vented box holds the cone no more than free air.
  const DesignState vented = Design(TestDriver(), 4, 2, 30);
  o.grid = FrequencyGrid::Linear(1, 1, 1);
  const double free_air_mm = 1000 * std::sqrt(2.0) * v * m.bl * m.cms / 6;
  EXPECT_NEAR(free_air_mm, Analyse(vented, o).excursion_mm[0], 0.01 * free_air_mm);
}

TEST(Analysis, TwoDriversMoveEachConeAsTheirMountingAndWiringSay) {
  // Each cone of a pair in a closed box, far below resonance: the coils' force
  // against the suspensions and the box. Standard and push-pull cones share
  // the box side by side (box stiffness 2 Sd^2 / Cab each); isobaric cones
  // move together, with both suspensions and one cone on the box. A coil
  // gets the whole drive in parallel, half of it in series.
  const struct {
    float mounting, wiring;
  } kCases[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}};
  const double vb_m3 = 2 * 0.0283168;
  for (const auto& c : kCases) {
    DesignState one = TestDriver();
    const Mechanics m = MechanicsOf(one);
    one.XmaxIn = 0.05f;
    one.DriverCount = 2;
    one.DualConfig = c.mounting;
    one.DualWiring = c.wiring;
    ApplyDualDrivers(one);
    ComputeDerivedDriver(one);
    const DesignState d = Design(one, 2, 2);
    AnalysisOptions o;
    o.grid = FrequencyGrid::Linear(1, 1, 1);
    o.input_power_w = 10;
    const Analysis a = Analyse(d, o);
    const double v = std::sqrt(10.0 * d.Re), coil_v = c.wiring == 1 ? v : v / 2;
    const double cab = vb_m3 / (1.18 * 345 * 345), sd2 = m.sd_m2 * m.sd_m2;
    const double stiffness = c.mounting == 3 ? 2 / m.cms + sd2 / cab : 1 / m.cms + 2 * sd2 / cab;
    const double force = (c.mounting == 3 ? 2 : 1) * m.bl * coil_v / 6;
    const double expected_mm = 1000 * std::sqrt(2.0) * force / stiffness;
    // At 1 Hz the moving mass and losses are below 0.1 % of the stiffness.
    EXPECT_NEAR(expected_mm, a.excursion_mm[0], 1.5e-3 * expected_mm)
        << "mounting " << c.mounting << ", wiring " << c.wiring;
    // The design model's excursion limit takes the pair's cone area as that
    // of twice one diameter, four cones' worth: where the excursion limits,
    // the peak-convention SPL is below it by 3.01 dB and by the ratio of
    // that area to the real one (2 cones side by side, 1 for isobaric).
    const double area_db = 20 * std::log10(c.mounting == 3 ? 4.0 : 2.0);
    o.grid = FrequencyGrid{};
    const Analysis limits = Analyse(d, o);
    int limited = 0;
    for (int f = 10; f <= 200; ++f) {
      if (d.MaxInputPowerW[f] >= 0.99 * d.PowerRating) continue;
      ++limited;
      EXPECT_NEAR(d.MaxSplDb[f] - 3.0103 - area_db, limits.max_spl_peak_db[f - 10], 0.006)
          << "mounting " << c.mounting << ", wiring " << c.wiring << " at " << f << " Hz";
    }
    EXPECT_GT(limited, 3) << c.mounting << " " << c.wiring;
    // The pair's impedance peak: Re of the pair times 1 + Qms/Qes.
    o.grid = FrequencyGrid::Linear(20, 120, 0.01);
    double peak = 0;
    for (double z : Analyse(d, o).impedance_ohm) peak = std::max(peak, z);
    EXPECT_NEAR((c.wiring == 1 ? 3 : 12) * 11.0, peak, 1e-3) << c.mounting << " " << c.wiring;
  }
}

TEST(Analysis, TrueMinus3DbOfAButterworthClosedBoxIsFc) {
  // |H|^2 = u^4 / (1 + u^4), u = f / fc: the half-power point, -3.01 dB, is
  // fc; exactly -3, -6 and -10 dB are at u = (10^(L/10) - 1)^(-1/4).
  const DesignState d = Design(TestDriver(), 2, 1);  // Qtc 1/sqrt(2)
  const double fc = 25 * std::sqrt(1 + 2.78125);
  AnalysisOptions o;
  o.grid = FrequencyGrid::Linear(fc, fc, 1);
  EXPECT_NEAR(-10 * std::log10(2.0), Analyse(d, o).response_db[0], 1e-5);
  const Analysis a = Analyse(d);
  ASSERT_TRUE(a.f3_hz && a.f6_hz && a.f10_hz);
  EXPECT_NEAR(fc * std::pow(std::pow(10, 0.3) - 1, -0.25), *a.f3_hz, 0.001);
  EXPECT_NEAR(fc, *a.f3_hz, 0.06);
  EXPECT_NEAR(fc * std::pow(std::pow(10, 0.6) - 1, -0.25), *a.f6_hz, 0.001);
  EXPECT_NEAR(fc * std::pow(9.0, -0.25), *a.f10_hz, 0.001);
}

TEST(Analysis, TrueCutoffIsTheHighestCrossingOfTheRange) {
  // Against a scan of the response in steps of 0.002 Hz, for a plain box,
  // one with a hump of several dB and one shaped by a light equalizer.
  DesignState humped = TestDriver();
  humped.Qms = 1.5f;
  humped.Qes = 1.2f;
  humped.Qts = QtsFromQesQms(humped.Qes, humped.Qms);
  const DesignState kDesigns[] = {Design(TestDriver(), 4, 3, 30), Design(humped, 2, 0.5f),
                                  Design(TestDriver(), 6, 2, 20, 40, 0.2f)};
  for (const DesignState& d : kDesigns) {
    AnalysisOptions o;
    o.grid = FrequencyGrid::Linear(10, 200, 0.002);
    const Analysis fine = Analyse(d, o);
    const Analysis a = Analyse(d);
    const std::optional<double> found[] = {a.f3_hz, a.f6_hz, a.f10_hz};
    const double kLevels[] = {-3, -6, -10};
    for (int l = 0; l < 3; ++l) {
      double highest = 0;
      for (size_t i = 0; i < fine.frequency_hz.size(); ++i) {
        if (fine.response_db[i] <= kLevels[l]) highest = fine.frequency_hz[i];
      }
      ASSERT_TRUE(found[l]) << "order " << d.SystemOrder << ", " << kLevels[l] << " dB";
      EXPECT_NEAR(highest, *found[l], 0.002) << "order " << d.SystemOrder << ", " << kLevels[l] << " dB";
    }
  }
  const DesignState d = kDesigns[2];
  AnalysisOptions o;

  // At or below the level at the top of the range: the top; above it
  // everywhere: none.
  o.grid = FrequencyGrid::Linear(10, 15, 1);
  EXPECT_EQ(15, Analyse(d, o).f3_hz);
  o.grid = FrequencyGrid::Linear(150, 200, 1);
  const Analysis top = Analyse(Design(TestDriver(), 2, 1), o);
  EXPECT_FALSE(top.f3_hz || top.f6_hz || top.f10_hz);
}

TEST(Analysis, SplAtTheSimulatedMaximumPowerIsTheSimulatedMaximumSpl) {
  // And where the excursion limits, the cone is then at Xmax rms: sqrt(2)
  // Xmax as a one-way peak.
  for (float order : {2.0f, 3.5f, 4.0f, 6.0f}) {
    const DesignState d = Design(TestDriver(), order, order < 4 ? 1.0f : 3.0f, 24, 30, 0.5f);
    for (int f : {10, 18, 25, 40, 70, 150}) {
      AnalysisOptions o;
      o.grid = FrequencyGrid::Linear(f, f, 1);
      o.input_power_w = d.MaxInputPowerW[f];
      const Analysis a = Analyse(d, o);
      const std::string at = "order " + std::to_string(order) + " at " + std::to_string(f) + " Hz";
      // The stored power is rounded to 0.01 W, the SPL to 0.01 dB.
      const double power_rounding_db = 10 * std::log10(1 + 0.005 / d.MaxInputPowerW[f]);
      EXPECT_NEAR(d.MaxSplDb[f], a.spl_db[0], 0.0055 + power_rounding_db) << at;
      const double driver_w = a.driver_power_w[0];
      if (driver_w < 0.98 * d.PowerRating) {
        EXPECT_NEAR(std::sqrt(2.0) * 0.2 * 25.4, a.excursion_mm[0], 2e-3) << at;
      } else {
        EXPECT_NEAR(d.PowerRating, driver_w, 0.01 * d.PowerRating) << at;
      }
    }
  }
}

TEST(Analysis, PeakConventionIsThreeDecibelsBelowWhereExcursionLimits) {
  DesignState driver = TestDriver();
  driver.XmaxIn = 0.1f;
  for (float order : {2.0f, 4.0f, 6.0f}) {
    const DesignState d = Design(driver, order, order < 4 ? 1.0f : 3.0f, 24, 30, 0.5f);
    AnalysisOptions o;
    o.input_power_w = 1;
    const Analysis a = Analyse(d, o);
    int excursion = 0, thermal = 0;
    for (int f = 10; f <= 200; ++f) {
      const size_t i = f - 10;
      const std::string at = "order " + std::to_string(order) + " at " + std::to_string(f) + " Hz";
      // The equalizer's gain from the input to the driver, from the power
      // at 1 W in.
      const double eq_power = a.driver_power_w[i];
      const double simulated_driver_w = d.MaxInputPowerW[f] * eq_power;
      const double peak_driver_w = a.max_power_peak_w[i] * eq_power;
      if (simulated_driver_w < 0.99 * d.PowerRating) {
        ++excursion;
        EXPECT_NEAR(d.MaxSplDb[f] - 20 * std::log10(std::sqrt(2.0)), a.max_spl_peak_db[i], 0.006) << at;
        EXPECT_NEAR(d.MaxInputPowerW[f] / 2, a.max_power_peak_w[i], 0.0051 + 2e-4 * a.max_power_peak_w[i]) << at;
        // At the peak-convention power the cone is at Xmax, one way.
        o.grid = FrequencyGrid::Linear(f, f, 1);
        o.input_power_w = a.max_power_peak_w[i];
        EXPECT_NEAR(0.1 * 25.4, Analyse(d, o).excursion_mm[0], 1e-6) << at;
      } else if (peak_driver_w > 0.9999 * d.PowerRating) {
        ++thermal;
        EXPECT_NEAR(d.MaxSplDb[f], a.max_spl_peak_db[i], 0.006) << at;
      } else {
        EXPECT_LE(a.max_spl_peak_db[i], d.MaxSplDb[f] + 0.006) << at;
        EXPECT_GE(a.max_spl_peak_db[i], d.MaxSplDb[f] - 3.0103 - 0.006) << at;
      }
    }
    EXPECT_GT(excursion, 5) << order;
    EXPECT_GT(thermal, 5) << order;
  }
}

TEST(Analysis, VentAirSpeedFromTheRadiatedPressure) {
  // The vent's volume velocity is the radiated one times (Fb / f)^2, and the
  // radiated one is 2 pi r p / (rho0 w): |Up| = p Fb^2 / (rho0 f^3) at 1 m.
  for (double ql : {7.0, 30.0}) {
    const DesignState d = Design(TestDriver(), 4, 3, 30);
    AnalysisOptions o;
    o.input_power_w = 5;
    o.vent_diameter_m = 0.075;
    o.leakage_q = ql;
    o.grid = FrequencyGrid::PerOctave(5, 500, 6);
    const Analysis a = Analyse(d, o);
    const double area = kPi * 0.075 * 0.075 / 4;
    for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
      const double f = a.frequency_hz[i];
      const double p_rms = 20e-6 * std::pow(10, a.spl_db[i] / 20);
      const double expected = std::sqrt(2.0) * p_rms * 30 * 30 / (1.18 * f * f * f) / area;
      EXPECT_NEAR(expected, a.vent_velocity_m_s[i], 1e-9 * expected) << f << " Hz";
    }
    ASSERT_TRUE(a.max_vent_velocity_m_s && a.max_vent_velocity_hz);
    EXPECT_EQ(a.max_vent_velocity_m_s, a.vent_velocity_m_s[IndexOf(a, *a.max_vent_velocity_hz)]);
  }
}

TEST(Analysis, AResultAnalysedAgainHoldsOnlyTheNewRun) {
  const DesignState d = Design(TestDriver(), 4, 3, 30);
  AnalysisOptions o;
  o.input_power_w = 5;
  o.vent_diameter_m = 0.075;
  o.grid = FrequencyGrid::PerOctave(5, 500, 6);
  Analysis a = Analyse(d, o);
  ASSERT_TRUE(a.max_excursion_mm && a.max_vent_velocity_m_s);
  ASSERT_TRUE(AnalyzeDesign(d, {}, &a).ok());
  const Analysis fresh = Analyse(d);
  EXPECT_EQ(fresh.frequency_hz, a.frequency_hz);
  EXPECT_EQ(fresh.max_spl_peak_db, a.max_spl_peak_db);
  EXPECT_TRUE(a.spl_db.empty() && a.excursion_mm.empty() && a.vent_velocity_m_s.empty());
  EXPECT_FALSE(a.max_excursion_mm || a.max_excursion_hz || a.max_vent_velocity_m_s || a.max_vent_velocity_hz);
}

TEST(Analysis, LeakageQIsThieleBoxLoss) {
  // Thiele's vented box with leakage QL: |s^4 / D(s)| in s normalised to
  // sqrt(Fs Fb), as the design model has it for QL 7.
  const DesignState d = Design(TestDriver(), 4, 2, 40);
  const double fs = 25, qts = 4.0 / 11, h = 40.0 / 25, alpha = 2.78125 / 2, sh = std::sqrt(h);
  for (double ql : {2.0, 7.0, 100.0}) {
    AnalysisOptions o;
    o.leakage_q = ql;
    const Analysis a = Analyse(d, o);
    EXPECT_EQ(ql, a.leakage_q);
    const double a1 = sh / ql + 1 / (qts * sh), a2 = 1 / (qts * ql) + (h * h + alpha + 1) / h;
    const double a3 = sh / qts + 1 / (ql * sh);
    for (int f = 10; f <= 200; ++f) {
      const std::complex<double> s(0, f / (sh * fs));
      const double g = std::abs(std::pow(s, 4) / (std::pow(s, 4) + a1 * std::pow(s, 3) + a2 * s * s + a3 * s + 1.0));
      EXPECT_NEAR(20 * std::log10(g), a.response_db[f - 10], 1e-6) << "QL " << ql << " at " << f;
    }
  }
  EXPECT_EQ(7, Analyse(d).leakage_q);
  EXPECT_EQ(10000, Analyse(Design(TestDriver(), 2, 1)).leakage_q);
}

TEST(Analysis, RefusesWhatItCannotHonour) {
  const DesignState vented = Design(TestDriver(), 4, 2, 30);
  const DesignState closed = Design(TestDriver(), 2, 1);
  struct Case {
    const DesignState* d;
    void (*change)(AnalysisOptions&);
    const char* message;
  };
  const Case kCases[] = {
      {&vented, [](AnalysisOptions& o) { o.input_power_w = 0; }, "the input power must be above 0 W (it is 0)"},
      {&vented, [](AnalysisOptions& o) { o.input_power_w = NAN; }, "power must be above 0 W (it is not a number)"},
      {&vented, [](AnalysisOptions& o) { o.vent_diameter_m = 0.05; }, "the vent air speed needs an input power"},
      {&closed, [](AnalysisOptions& o) { o.input_power_w = 1, o.vent_diameter_m = 0.05; }, "closed box has no vent"},
      {&vented, [](AnalysisOptions& o) { o.input_power_w = 1, o.vent_diameter_m = -1; }, "diameter must be above 0"},
      {&vented, [](AnalysisOptions& o) { o.le_mh = -0.5; }, "inductance must be 0 mH or more (it is -0.5)"},
      {&vented, [](AnalysisOptions& o) { o.leakage_q = 0; }, "the leakage Q must be above 0 (it is 0)"},
      {&vented, [](AnalysisOptions& o) { o.leakage_q = INFINITY; }, "leakage Q must be above 0 (it is infinite)"},
      {&vented, [](AnalysisOptions& o) { o.grid.from_hz = 0.5; }, "from 1 Hz to 20000 Hz (0.5 Hz is not)"},
      {&vented, [](AnalysisOptions& o) { o.grid.step_hz = 0; }, "the grid step must be above 0 Hz"},
  };
  for (const Case& c : kCases) {
    AnalysisOptions o;
    c.change(o);
    Analysis a;
    a.leakage_q = -1;
    Status s = AnalyzeDesign(*c.d, o, &a);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(0u, s.message().find("Cannot analyse: ")) << s.message();
    EXPECT_NE(std::string::npos, s.message().find(c.message)) << s.message();
    EXPECT_EQ(-1, a.leakage_q) << "the result is left alone";
  }

  // An input built by hand is checked as one from a design.
  AnalysisInput in;
  ASSERT_TRUE(AnalysisInputFromDesign(vented, &in).ok());
  in.eq_damping = 0;
  Analysis a;
  EXPECT_TRUE(Analyze(in, {}, &a).ok()) << "no equalizer, so its D is not used";
  in.piston_area_m2 = -1;
  EXPECT_EQ("Cannot analyse: the piston area must be above 0 (it is -1).", Analyze(in, {}, &a).message());

  // Qms unknown: the one that gives Qts with Qes.
  DesignState no_qms = TestDriver();
  no_qms.Qms = 0;
  no_qms.Qes = QesFromQts(no_qms.Qts);
  const Analysis derived = Analyse(Design(no_qms, 4, 2, 30));
  const Analysis given = Analyse(vented);
  for (size_t i = 0; i < given.response_db.size(); ++i) {
    EXPECT_NEAR(given.response_db[i], derived.response_db[i], 1e-5);
  }
  DesignState bad = Design(no_qms, 4, 2, 30);
  bad.Qes = bad.Qts;
  EXPECT_NE(std::string::npos, AnalyzeDesign(bad, {}, &a).message().find("must be below Qes"));
}

}  // namespace
}  // namespace sono
