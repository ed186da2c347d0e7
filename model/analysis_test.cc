#include "model/analysis.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "model/drive_filters.h"
#include "model/driver_values.h"
#include "model/true_cutoff.h"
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

// One driver, two in parallel and two in series: what their wiring makes of
// one coil's impedance.
struct Wiring {
  float count, wiring;
  double factor;
};
constexpr Wiring kWirings[] = {{1, 1, 1}, {2, 1, 0.5}, {2, 2, 2}};

DesignState WiredTestDriver(const Wiring& w) {
  DesignState driver = TestDriver();
  driver.DriverCount = w.count;
  driver.DualWiring = w.wiring;
  if (w.count == 2) {
    ApplyDualDrivers(driver);
    ComputeDerivedDriver(driver);
  }
  return driver;
}

TEST(Analysis, VoiceCoilInductanceIsInSeriesAndCombinedByTheWiring) {
  for (const auto& c : kWirings) {
    const DesignState d = Design(WiredTestDriver(c), 4, 3, 28);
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

TEST(Analysis, VoiceCoilLossesAreInSeriesWithLeAndCombinedByTheWiring) {
  using Complex = std::complex<double>;
  const struct {
    const char* name;
    CoilLosses losses;
    Complex (*z)(Complex s);
  } kCoils[] = {
      {"lossy inductance", {0.6, 8, 0, 0}, [](Complex s) { return s * 0.6e-3 * 8.0 / (8.0 + s * 0.6e-3); }},
      {"semi-inductance", {0, 0, 0.031, 0.68}, [](Complex s) { return 0.031 * std::pow(s, 0.68); }},
  };
  for (const auto& w : kWirings) {
    const DesignState d = Design(WiredTestDriver(w), 4, 3, 28);
    for (const auto& coil : kCoils) {
      // The box's losses take the circuit's other path.
      for (const std::optional<double> absorption_q : {std::optional<double>(), std::optional<double>(5)}) {
        AnalysisOptions o;
        o.grid = FrequencyGrid::PerOctave(10, 20000, 3);
        o.le_mh = 0.3;
        o.absorption_q = absorption_q;
        const Analysis plain = Analyse(d, o);
        o.coil = coil.losses;
        const Analysis lossy = Analyse(d, o);
        for (size_t i = 0; i < plain.frequency_hz.size(); ++i) {
          const double f = plain.frequency_hz[i];
          const Complex z = std::polar(plain.impedance_ohm[i], plain.impedance_phase_deg[i] * kPi / 180);
          const Complex expected = z + w.factor * coil.z(Complex(0, 2 * kPi * f));
          EXPECT_NEAR(std::abs(expected), lossy.impedance_ohm[i], 1e-9 * std::abs(expected)) << coil.name << f;
          EXPECT_NEAR(std::arg(expected) * 180 / kPi, lossy.impedance_phase_deg[i], 1e-7) << coil.name << f;
          EXPECT_EQ(plain.response_db[i], lossy.response_db[i]);
        }
      }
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

  // At or below the level at the top of the range: above the range, not the
  // top; above it everywhere: below the range. A one-point grid is either.
  o.grid = FrequencyGrid::Linear(10, 15, 1);
  const Analysis low = Analyse(d, o);
  EXPECT_FALSE(low.f3_hz);
  EXPECT_EQ(CutoffBeyond::kAbove, low.f3_beyond);
  o.grid = FrequencyGrid::Linear(20, 20, 1);
  const Analysis one = Analyse(d, o);
  EXPECT_FALSE(one.f3_hz || one.f6_hz || one.f10_hz);
  EXPECT_EQ(CutoffBeyond::kAbove, one.f10_beyond);
  o.grid = FrequencyGrid::Linear(150, 200, 1);
  const Analysis top = Analyse(Design(TestDriver(), 2, 1), o);
  EXPECT_FALSE(top.f3_hz || top.f6_hz || top.f10_hz);
  EXPECT_EQ(CutoffBeyond::kBelow, top.f3_beyond);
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

// The driver in its box as the textbook circuit of the driver's own
// mechanical values, with the box's three losses (Small): leakage Ral in
// parallel with Cab, absorption Rab in series with it, vent loss Rap in
// series with Map, and a source resistance Rg before the voice coil. Per
// volt at the amplifier: the radiated pressure at 1 m in half space, the
// cone's displacement, the vent's volume velocity and the impedance.
struct LossyBox {
  Mechanics m;
  double re, rg, cab, map, ral, rab, rap;  // map 0: a closed box
  struct Point {
    std::complex<double> pressure, displacement, vent_flow, impedance;
  };
  Point At(double f) const {
    using Cx = std::complex<double>;
    const Cx s(0, 2 * kPi * f);
    const Cx compliance = 1.0 / (rab + 1.0 / (s * cab));
    const Cx vent = map > 0 ? 1.0 / (rap + s * map) : Cx(0);
    const Cx yb = compliance + vent + 1.0 / ral;
    const double rms = std::sqrt(m.mms / m.cms) / 4;  // Qms 4
    const Cx zm = s * m.mms + rms + 1.0 / (s * m.cms) + m.sd_m2 * m.sd_m2 / yb;
    const double r = re + rg;
    const Cx v = (m.bl / r) / (zm + m.bl * m.bl / r);
    const Cx pb = -m.sd_m2 * v / yb;
    return {1.18 * s * (-compliance * pb) / (2 * kPi), v / s, pb * vent, rg + re + m.bl * m.bl / zm};
  }
};

TEST(Analysis, LossesAndSourceResistanceAreTheLossyCircuit) {
  const DesignState vented = Design(TestDriver(), 4, 2, 30), closed = Design(TestDriver(), 2, 1);
  const double cab2 = 2 * 0.0283168 / (1.18 * 345 * 345), cab1 = cab2 / 2;
  const double wb = 2 * kPi * 30, wc = 2 * kPi * 25 * std::sqrt(1 + 2.78125);
  const double map = 1 / (wb * wb * cab2);
  const struct {
    const DesignState* d;
    double ql, qa, qp, rg;
  // 1e300: not given. QL, QA and QP of 1e12 are the lossless box.
  } kCases[] = {{&vented, 1e12, 1e12, 1e12, 0}, {&vented, 7, 1e300, 1e300, 0}, {&vented, 7, 3, 1e300, 0},
                {&vented, 10, 1e300, 15, 0},
                {&vented, 5, 4, 20, 1.5},      {&closed, 5, 1e300, 1e300, 0}, {&closed, 20, 2, 1e300, 0.5}};
  for (const auto& c : kCases) {
    const bool is_closed = c.d == &closed;
    const double w = is_closed ? wc : wb, cab = is_closed ? cab1 : cab2;
    const LossyBox box{MechanicsOf(*c.d),  6, c.rg, cab, is_closed ? 0 : map, c.ql / (w * cab),
                       1 / (c.qa * w * cab), 1 / (c.qp * w * cab)};
    AnalysisOptions o;
    o.grid = FrequencyGrid::PerOctave(5, 2000, 12);
    o.leakage_q = c.ql;
    if (c.qa < 1e300) o.absorption_q = c.qa;
    if (c.qp < 1e300) o.vent_loss_q = c.qp;
    o.rg_ohm = c.rg;
    o.input_power_w = 1;
    if (!is_closed) o.vent_diameter_m = 0.05;
    const Analysis a = Analyse(*c.d, o);
    const std::string where = std::string(is_closed ? "closed" : "vented") + " QL " + std::to_string(c.ql) +
                              " QA " + std::to_string(c.qa) + " QP " + std::to_string(c.qp) + " Rg " +
                              std::to_string(c.rg);
    // The passband pressure per volt as the reference for the response,
    // the drive of 1 W into Re.
    const double volts = std::sqrt(6.0);
    const LossyBox passband{box.m, 6, 0, cab, 0, 1e300, 0, 0};
    const double p_pass = std::abs(passband.At(1e6).pressure);
    for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
      const double f = a.frequency_hz[i];
      const LossyBox::Point p = box.At(f);
      // The system response is normalised to the passband without Rg.
      const double ratio = 6 / (6 + c.rg);
      EXPECT_NEAR(20 * std::log10(std::abs(p.pressure) / p_pass / ratio), a.response_db[i], 1e-3) << where << " " << f;
      EXPECT_NEAR(20 * std::log10(std::abs(p.pressure) * volts / 20e-6), a.spl_db[i], 1e-3) << where << " " << f;
      EXPECT_NEAR(std::abs(p.impedance), a.impedance_ohm[i], 1e-4 * a.impedance_ohm[i]) << where << " " << f;
      EXPECT_NEAR(1000 * std::sqrt(2.0) * volts * std::abs(p.displacement), a.excursion_mm[i], 1e-4 * a.excursion_mm[i])
          << where << " " << f;
      if (!is_closed) {
        const double speed = std::sqrt(2.0) * volts * std::abs(p.vent_flow) / (kPi * 0.025 * 0.025);
        EXPECT_NEAR(speed, a.vent_velocity_m_s[i], 1e-4 * speed) << where << " " << f;
      }
    }
  }
}

TEST(Analysis, SourceResistanceRaisesQesAndTheClosedBoxQtc) {
  // Qes' = Qes (Re + Rg) / Re: with Rg = Re / 2 Qes is 0.6, Qts 1/(1/4 + 1/0.6)
  // and the 1 ft^3 box's Qtc = Qts' sqrt(1 + alpha).
  const DesignState d = Design(TestDriver(), 2, 1);
  AnalysisOptions o;
  o.grid = FrequencyGrid::PerOctave(5, 2000, 24);
  o.rg_ohm = 3;
  const Analysis a = Analyse(d, o);
  const double root = std::sqrt(1 + 2.78125), qtc = root / (0.25 + 1 / 0.6);
  const HighPass2 hp{25 * root, qtc};
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    EXPECT_NEAR(20 * std::log10(std::abs(hp.At(a.frequency_hz[i]))), a.response_db[i], 1e-3) << a.frequency_hz[i];
  }
  EXPECT_NEAR(25 * root, *a.closed_fc_hz, 1e-9);
  EXPECT_NEAR(qtc, *a.closed_qtc, 1e-6);
  // The impedance the amplifier sees peaks at Fc with Rg + Re (1 + Qms / Qes).
  o.grid = FrequencyGrid::Linear(25 * root, 25 * root, 1);
  EXPECT_NEAR(3 + 6 * (1 + 4 / 0.4), Analyse(d, o).impedance_ohm[0], 0.01);
}

TEST(Analysis, FiltersBeforeTheAmplifierShapeTheDrive) {
  const DesignState d = Design(TestDriver(), 2, 1);
  AnalysisOptions plain;
  plain.grid = FrequencyGrid::PerOctave(5, 2000, 24);
  plain.input_power_w = 1;
  const Analysis without = Analyse(d, plain);
  // A Butterworth high-pass is 3 dB down at its frequency, 90 degrees ahead.
  AnalysisOptions o = plain;
  o.highpass = HighPass{80, 0.7071};
  o.grid = FrequencyGrid::Linear(80, 80, 1);
  const Analysis at = Analyse(d, o), at_plain = Analyse(d, [&] {
    AnalysisOptions p = plain;
    p.grid = o.grid;
    return p;
  }());
  EXPECT_NEAR(-3.0103, at.response_db[0] - at_plain.response_db[0], 1e-3);
  EXPECT_NEAR(90, at.phase_deg[0] - at_plain.phase_deg[0], 1e-6);
  EXPECT_NEAR(at_plain.excursion_mm[0] * 0.7071, at.excursion_mm[0], 1e-9 * at.excursion_mm[0]);

  // The Linkwitz transform makes the Butterworth box (Fc 48.6 Hz, Qtc
  // 1/sqrt(2)) the second-order high-pass at Fp 20 Hz with Qp 0.5.
  const double fc = 25 * std::sqrt(1 + 2.78125);
  o = plain;
  o.linkwitz = LinkwitzTransform{fc, 1 / std::sqrt(2.0), 20, 0.5};
  const Analysis lt = Analyse(d, o);
  const HighPass2 target{20, 0.5};
  for (size_t i = 0; i < lt.frequency_hz.size(); ++i) {
    const double f = lt.frequency_hz[i];
    EXPECT_NEAR(20 * std::log10(std::abs(target.At(f))), lt.response_db[i], 2e-3) << f;
    EXPECT_NEAR(target.DelayMs(f), lt.group_delay_ms[i], 1e-3 * target.DelayMs(f) + 1e-4) << f;
  }
  // Its boost drives the cone further, by the transform's own gain, and the
  // limits follow the filtered drive.
  const std::complex<double> s5(0, 2 * kPi * 5);
  const double w0 = 2 * kPi * fc, wp = 2 * kPi * 20;
  const double boost = std::abs((s5 * s5 + s5 * w0 * std::sqrt(2.0) + w0 * w0) / (s5 * s5 + s5 * wp / 0.5 + wp * wp));
  EXPECT_NEAR(boost, lt.excursion_mm[0] / without.excursion_mm[0], 1e-9 * boost);
  EXPECT_LT(lt.max_power_peak_w[0], without.max_power_peak_w[0]);
  EXPECT_NEAR(lt.max_spl_peak_db[0], without.max_spl_peak_db[0], 1e-6);
}

TEST(Analysis, LinkwitzCircuitAndBiquad) {
  // A worked case: F0 50, Q0 0.9 to Fp 25, Qp 0.6 with C2 0.1 uF: A 2,
  // B 1.5, k 0.5, 2 Q0 (1 + k) = 2.7.
  std::string why;
  const LinkwitzTransform t{50, 0.9, 25, 0.6};
  const std::optional<LinkwitzParts> p = LinkwitzCircuit(t, 0.1e-6, &why);
  ASSERT_TRUE(p) << why;
  const double r1 = 1 / (2 * kPi * 50 * 0.1e-6 * 2.7);
  EXPECT_NEAR(0.5, p->k, 1e-12);
  EXPECT_NEAR(r1, p->r1_ohm, 1e-9 * r1);
  EXPECT_NEAR(r1, p->r2_ohm, 1e-9 * r1);
  EXPECT_NEAR(4 * r1, p->r3_ohm, 1e-9 * r1);
  EXPECT_NEAR(0.729e-6, p->c1_f, 1e-15);
  EXPECT_NEAR(0.729e-6 / 4, p->c3_f, 1e-15);
  EXPECT_NEAR(12.0412, p->boost_db, 1e-4);
  // k <= 0 cannot be built, and says why.
  EXPECT_FALSE(LinkwitzCircuit({30, 0.5, 20, 0.9}, 0.1e-6, &why));
  EXPECT_NE(std::string::npos, why.find("k = (A - B) / (B - 1/A) must be above 0")) << why;

  // The digital biquad at 48 kHz is the analog section within 0.1 dB up to
  // a tenth of the sample rate.
  const Section section = LinkwitzSection(t);
  const Biquad b = DigitalBiquad(section, 48000, std::sqrt(50 * 25.0));
  for (double f = 5; f <= 4800; f *= 1.05) {
    const std::complex<double> s(0, 2 * kPi * f), z = std::exp(s / 48000.0), zi = 1.0 / z;
    const std::complex<double> analog =
        (section.n2 * s * s + section.n1 * s + section.n0) / (s * s + section.d1 * s + section.d0);
    const std::complex<double> digital = (b.b0 + b.b1 * zi + b.b2 * zi * zi) / (1.0 + b.a1 * zi + b.a2 * zi * zi);
    EXPECT_NEAR(20 * std::log10(std::abs(analog)), 20 * std::log10(std::abs(digital)), 0.1) << f;
  }
}

TEST(Analysis, VentLengthAndPipeResonanceFromTheEndCorrections) {
  // Leff = Sv c^2 / (wb^2 Vb); L = Leff - k r per end; first pipe mode c / (2 Leff).
  const DesignState d = Design(TestDriver(), 4, 2, 30);
  const double r = 0.0381, sv = kPi * r * r, wb = 2 * kPi * 30, vb = 2 * 0.028316846592;
  const double leff = sv * 345 * 345 / (wb * wb * vb);
  const struct {
    AnalysisOptions::VentEnds ends;
    double k;
  } kCases[] = {{AnalysisOptions::VentEnds::kFlanged, 1.7},
                {AnalysisOptions::VentEnds::kFree, 1.22},
                {AnalysisOptions::VentEnds::kOneEach, 1.46}};
  for (const auto& c : kCases) {
    AnalysisOptions o;
    o.input_power_w = 1;
    o.vent_diameter_m = 2 * r;
    o.vent_ends = c.ends;
    const Analysis a = Analyse(d, o);
    ASSERT_TRUE(a.vent_length_m && a.pipe_resonance_hz);
    EXPECT_NEAR(leff - c.k * r, *a.vent_length_m, 1e-12) << c.k;
    EXPECT_NEAR(345 / (2 * leff), *a.pipe_resonance_hz, 1e-9) << c.k;
  }
  // A wide vent is long, so its pipe resonance comes near the passband; a
  // narrow one at a high power blows beyond 17 m/s.
  AnalysisOptions o;
  o.input_power_w = 1;
  o.vent_diameter_m = 0.2;
  const Analysis wide = Analyse(d, o);
  ASSERT_EQ(1u, wide.warnings.size());
  EXPECT_NE(std::string::npos, wide.warnings[0].find("pipe resonance")) << wide.warnings[0];
  o.vent_diameter_m = 0.03;
  o.input_power_w = 80;
  const Analysis narrow = Analyse(d, o);
  ASSERT_TRUE(narrow.max_vent_velocity_m_s && *narrow.max_vent_velocity_m_s > 17);
  ASSERT_EQ(1u, narrow.warnings.size());
  EXPECT_NE(std::string::npos, narrow.warnings[0].find("beyond the 17 m/s")) << narrow.warnings[0];
  o.input_power_w = 1;
  o.vent_diameter_m = 0.06;
  const Analysis fine = Analyse(d, o);
  EXPECT_TRUE(fine.warnings.empty()) << fine.warnings[0];
}

TEST(Analysis, NarrowDipsArePassbandRippleAndShelvesTheCutoff) {
  // A fourth-order Butterworth high-pass at 30 Hz, its -3 dB point, with a
  // dip or a shelf in the passband.
  auto butterworth = [](double f) { return std::pow(f / 30, 8) / (1 + std::pow(f / 30, 8)); };
  const double below = std::pow(10.0, -3.003 / 10);  // a hair below -3 dB
  const struct {
    const char* what;
    double (*shape)(double f, double below);
    double f3;
  } kCases[] = {
      {"a dip 3 Hz wide at 60 Hz", [](double f, double b) { return std::fabs(f - 60) < 1.5 ? b : 1.0; }, 30},
      {"a notch 20 dB deep, a sixth of an octave", [](double f, double) { return f > 90 && f < 101 ? 0.01 : 1.0; },
       30},
      {"a shelf an octave wide", [](double f, double b) { return f >= 50 && f <= 100 ? b : 1.0; }, 100},
      {"a shelf down to the range's bottom", [](double f, double b) { return f <= 40 ? 0.0 : f < 45 ? b : 1.0; }, 45},
  };
  const double kLevel[] = {-3};
  // Where the plain high-pass is at -3 dB.
  const double f3 = 30 * std::pow(std::pow(10.0, -0.3) / (1 - std::pow(10.0, -0.3)), 1.0 / 8);
  for (const auto& c : kCases) {
    Cutoff found;
    FindTrueCutoffs([&](double f) { return butterworth(f) * c.shape(f, below); }, 10, 200, kLevel, &found, 1);
    ASSERT_TRUE(found.hz) << c.what;
    EXPECT_NEAR(c.f3 == 30 ? f3 : c.f3, *found.hz, 0.002) << c.what;
  }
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
      {&vented, [](AnalysisOptions& o) { o.coil = {0.5, 0, 0, 0}; }, "L2 and R2 above 0, or K above 0 with n"},
      {&vented, [](AnalysisOptions& o) { o.coil = {0, 0, 0.02, 1.2}; }, "n above 0 and up to 1 (they are L2 0 mH"},
      {&vented, [](AnalysisOptions& o) { o.coil = {0.5, 6, 0.02, 0.7}; }, "(they are L2 0.5 mH, R2 6 ohm, K 0.02, n 0.7)"},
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
