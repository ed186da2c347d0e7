#include "model/impedance_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>

#include "model/units.h"
#include "testing/impedance_sweep.h"

namespace sono {
namespace {

constexpr double kPi = kSweepPi;

ImpedanceFit Fit(const Curve& c, double fixed_re = 0) {
  ImpedanceFit fit;
  const Status s = FitImpedance(c, fixed_re, &fit);
  EXPECT_TRUE(s.ok()) << s.message();
  return fit;
}

#define EXPECT_WITHIN(percent, want, got) EXPECT_NEAR(want, got, std::abs(want) * (percent) / 100)

TEST(ImpedanceFit, NoisyCurvesGiveTheDriverWithinOnePercent) {
  const Mechanical d;
  const double m = 0.010, vb = 0.030;  // 10 g, 30 litres
  const Curve free_air = Sweep(d, PlainLe(0.5e-3), 0.01);
  const ImpedanceFit fit = Fit(free_air);
  const ImpedanceModel& f = fit.model;
  EXPECT_WITHIN(1, d.re, f.re);
  EXPECT_WITHIN(1, d.fs(), f.fs);
  EXPECT_WITHIN(1, d.qms(), f.qms);
  EXPECT_WITHIN(1, d.qes(), f.qes);
  // 1 % noise in magnitude and 0.01 rad in phase: an rms error near 1.4 %.
  EXPECT_NEAR(1.4, fit.rms_percent, 0.3);

  struct Case {
    const char* name;
    SecondMeasurement kind;
    double amount;
    Curve curve;
  };
  const Case kCases[] = {
      {"added mass", SecondMeasurement::kAddedMass, m, Sweep(d, PlainLe(0.5e-3), 0.01, m)},
      {"closed box", SecondMeasurement::kBox, vb, Sweep(d, PlainLe(0.5e-3), 0.01, 0, vb)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImpedanceFit second = Fit(c.curve, f.re);
    DriverParameters p;
    ASSERT_TRUE(DeriveParameters(f, c.kind, c.amount, second.model, d.sd, &p).ok());
    EXPECT_WITHIN(1, d.mms, p.mms_kg);
    EXPECT_WITHIN(1, d.cms, p.cms_m_per_n);
    EXPECT_WITHIN(1, d.bl, p.bl_tm);
    EXPECT_WITHIN(1, d.vas(), p.vas_m3);
  }
}

TEST(ImpedanceFit, ALossyVoiceCoilLeavesTheResonanceWithinTwoPercent) {
  // Coils whose inductance falls with frequency (eddy currents in the pole
  // piece): Le in series with L2 shunted by R2.
  struct Case {
    double le, l2, r2;
  };
  for (const Case& c : {Case{0.2e-3, 1.0e-3, 4}, Case{0.05e-3, 3.0e-3, 1.5}, Case{0.8e-3, 0.4e-3, 20}}) {
    SCOPED_TRACE(c.l2);
    const Mechanical d;
    const Coil lossy = [c](std::complex<double> s) { return s * c.le + s * c.l2 * c.r2 / (c.r2 + s * c.l2); };
    const ImpedanceFit fit = Fit(Sweep(d, lossy, 0.01));
    EXPECT_WITHIN(2, d.fs(), fit.model.fs);
    EXPECT_WITHIN(2, d.qms(), fit.model.qms);
    EXPECT_WITHIN(2, d.qes(), fit.model.qes);
    // What the coil adds at 5 kHz.
    const std::complex<double> s(0, 2 * kPi * 5000);
    EXPECT_LT(std::abs(fit.model.At(5000) - (d.re + lossy(s))) / std::abs(d.re + lossy(s)), 0.02);
  }
}

TEST(ImpedanceFit, ASemiInductiveVoiceCoilLeavesTheDriverWithinTwoPercent) {
  // Coils whose impedance rises as f^n at n * 90 degrees, K s^n, given by
  // their ohms at 1 kHz, on a 5, an 8 and a 15 inch driver, with 1 % noise
  // and a mass of 40 % of Mms on the cone for the second curve.
  struct Driver {
    const char* name;
    Mechanical d;
  };
  const Driver kDrivers[] = {
      {"5 in", Mechanical{3.2, 4.5, 0.008, 0.8e-3, 0.8, 0.0085}},
      {"8 in", Mechanical{}},
      {"15 in", Mechanical{5.5, 18, 0.12, 0.25e-3, 3, 0.085}},
  };
  struct SemiCoil {
    double n, ohm_at_1khz;
  };
  const double w_1khz = 2 * kPi * 1000;
  for (const Driver& driver : kDrivers) {
    for (const SemiCoil c : {SemiCoil{0.6, 5}, SemiCoil{0.7, 2}, SemiCoil{0.7, 5}, SemiCoil{0.8, 3}}) {
      SCOPED_TRACE(std::string(driver.name) + ", n " + std::to_string(c.n) + ", " + std::to_string(c.ohm_at_1khz) +
                   " ohm at 1 kHz");
      const Mechanical& d = driver.d;
      const Coil coil = SemiInductance(c.ohm_at_1khz / std::pow(w_1khz, c.n), c.n);
      const ImpedanceFit free_air = Fit(Sweep(d, coil, 0.01));
      const ImpedanceModel& f = free_air.model;
      EXPECT_WITHIN(1, d.re, f.re);
      EXPECT_WITHIN(2, d.fs(), f.fs);
      EXPECT_WITHIN(2, d.qms(), f.qms);
      EXPECT_WITHIN(2, d.qes(), f.qes);
      // The noise alone: 1 % in magnitude, 0.01 rad in phase.
      EXPECT_NEAR(1.4, free_air.rms_percent, 0.3);
      const ImpedanceFit loaded = Fit(Sweep(d, coil, 0.01, 0.4 * d.mms), f.re);
      DriverParameters p;
      ASSERT_TRUE(DeriveParameters(f, SecondMeasurement::kAddedMass, 0.4 * d.mms, loaded.model, d.sd, &p).ok());
      EXPECT_WITHIN(3, d.mms, p.mms_kg);
      EXPECT_WITHIN(3, d.bl, p.bl_tm);
      EXPECT_WITHIN(3, d.vas(), p.vas_m3);
    }
  }
}

TEST(ImpedanceFit, ACoilNeitherModelFollowsLeavesTheResonanceWithinAFewPercent) {
  // A resistance and a reactance rising as different powers of frequency,
  // and a semi-inductance in series with an inductance shunted by a
  // resistor: the fit's coil can only approximate either, and the
  // resonance must not pay for it. Without the band the resonance is fitted
  // from, Qes came out 5 to 11 % off on these.
  const double w_1khz = 2 * kPi * 1000;
  struct NamedCoil {
    const char* name;
    Coil coil;
  };
  const NamedCoil kCoils[] = {
      {"1 + 4j ohm at 1 kHz as f^0.9 and f^0.7",
       [=](std::complex<double> s) {
         const double f = s.imag() / w_1khz;
         return std::complex<double>(std::pow(f, 0.9), 4 * std::pow(f, 0.7));
       }},
      {"2 + 3j ohm at 1 kHz as f^0.75 and f^0.65",
       [=](std::complex<double> s) {
         const double f = s.imag() / w_1khz;
         return std::complex<double>(2 * std::pow(f, 0.75), 3 * std::pow(f, 0.65));
       }},
      {"3 ohm at 1 kHz as f^0.7, then 1 mH || 8 ohm",
       [=](std::complex<double> s) { return 3.0 * std::pow(s / w_1khz, 0.7) + s * 1e-3 * 8.0 / (8.0 + s * 1e-3); }},
  };
  for (const Mechanical& d : {Mechanical{3.2, 4.5, 0.008, 0.8e-3, 0.8, 0.0085}, Mechanical{},
                              Mechanical{5.5, 18, 0.12, 0.25e-3, 3, 0.085}}) {
    for (const NamedCoil& c : kCoils) {
      SCOPED_TRACE(std::string(c.name) + ", Fs " + std::to_string(d.fs()));
      const ImpedanceModel f = Fit(Sweep(d, c.coil, 0.01)).model;
      EXPECT_WITHIN(5, d.re, f.re);
      EXPECT_WITHIN(1, d.fs(), f.fs);
      EXPECT_WITHIN(4, d.qms(), f.qms);
      EXPECT_WITHIN(4, d.qes(), f.qes);
    }
  }
}

TEST(ImpedanceFit, AGivenReIsHeld) {
  const Mechanical d;
  const ImpedanceFit fit = Fit(Sweep(d, PlainLe(0.5e-3), 0), 6.3);
  EXPECT_EQ(6.3, fit.model.re);
  EXPECT_WITHIN(1, d.fs(), fit.model.fs);
}

TEST(ImpedanceFit, RefusesCurvesItCannotFit) {
  const Mechanical d;
  Curve few = Sweep(d, PlainLe(0.5e-3), 0);
  few.points.resize(kMinFitPoints - 1);
  Curve coil_alone;  // a resistor and an inductance: no resonance
  for (int i = 0; i < 50; ++i) {
    const double f = 10.0 * (i + 1);
    const std::complex<double> z(6, 2 * kPi * f * 1e-3);
    coil_alone.points.push_back({f, std::abs(z), std::arg(z) * 180 / kPi});
  }
  Curve delay = Sweep(d, PlainLe(0.5e-3), 0);
  delay.group_delay = true;
  struct Case {
    const Curve* curve;
    const char* message;
  };
  const Case kCases[] = {
      {&few, "too few points: 11, at least 12 are needed"},
      {&coil_alone, "no resonance peak in the range"},
      {&delay, "its third column is group delay; an impedance fit needs the phase"},
  };
  for (const Case& c : kCases) {
    ImpedanceFit fit;
    EXPECT_EQ(c.message, FitImpedance(*c.curve, 0, &fit).message());
  }

  const ImpedanceModel free_air = Fit(Sweep(d, PlainLe(0.5e-3), 0)).model;
  DriverParameters p;
  EXPECT_EQ("the resonance did not move down with the added mass: 31.83 Hz, in free air 31.83 Hz",
            DeriveParameters(free_air, SecondMeasurement::kAddedMass, 0.01, free_air, d.sd, &p).message());
  EXPECT_EQ("the resonance did not move up in the box: 31.83 Hz, in free air 31.83 Hz",
            DeriveParameters(free_air, SecondMeasurement::kBox, 0.03, free_air, d.sd, &p).message());
}

}  // namespace
}  // namespace sono
