#include "model/enclosure_circuit.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "model/analysis.h"
#include "model/bandpass_design.h"
#include "model/enclosure.h"

namespace sono {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRhoC2 = 1.18 * 345 * 345;
using Complex = std::complex<double>;

// The tests' driver: Fs 25 Hz, Qes 0.4, Qms 4 (Qts 4/11), Vas 78.75 l, Re 6
// ohms, Sd 330 cm^2, Xmax 6 mm, 200 W.
AnalysisInput Driver() {
  AnalysisInput in;
  in.fs_hz = 25;
  in.qes = 0.4;
  in.qms = 4;
  in.qts = 4.0 / 11;
  in.vas_m3 = 0.07875;
  in.re_ohm = 6;
  in.power_rating_w = 200;
  in.xmax_m = 0.006;
  in.piston_area_m2 = 0.033;
  in.model_piston_area_m2 = 0.033;
  in.default_leakage_q = 7;
  return in;
}

AnalysisInput In(const Enclosure& e) {
  AnalysisInput in = Driver();
  in.enclosure = e;
  return in;
}

Enclosure Box(EnclosureKind kind, double vb_l, double fb = 0) {
  Enclosure e;
  e.kind = kind;
  e.vb_m3 = vb_l / 1000;
  e.fb_hz = fb;
  return e;
}

constexpr double kNoLeak = std::numeric_limits<double>::infinity();

CircuitSettings Leaking(double ql) {
  CircuitSettings s;
  s.leakage_q = ql;
  return s;
}

EnclosureCircuit Lossless(const Enclosure& e) { return EnclosureCircuit(In(e), e, Leaking(kNoLeak)); }

// The textbook's normalised forms in s = j w, from the driver's Thiele-Small
// values: the second-order cone term, and alpha ws^2 for a volume.
Complex S(double f) { return Complex(0, 2 * kPi * f); }
Complex Cone(Complex s, double qts = 4.0 / 11) {
  const double ws = 2 * kPi * 25;
  return s * s + s * ws / qts + ws * ws;
}
double AlphaWs2(double v_m3) { return 0.07875 / v_m3 * std::pow(2 * kPi * 25, 2); }

// The grid the closed forms are compared on: 2 Hz to 2 kHz.
template <class F>
void ForFrequencies(F f) {
  for (double hz = 2; hz < 2000; hz *= 1.037) f(hz);
}

void ExpectSameComplex(Complex want, Complex got, double f, const std::string& what) {
  EXPECT_NEAR(0, std::abs(got - want) / std::abs(want), 1e-9) << what << " at " << f << " Hz";
}

// The radiator of the tests: Fs 20 Hz, Qms 6, Vas 60 l, Sd 330 cm^2, Xmax 12 mm.
PassiveRadiator Radiator() { return RadiatorFromDatasheet(20, 6, 0.06, 0.033, 0.012); }

TEST(PassiveRadiator, TuningIsTheResonanceWithAddedMassRaisedByTheBoxStiffness) {
  // Fp' 25 Hz and Vap / Vb 1.5 give Fb = 25 sqrt(2.5) = 39.53 Hz: two radiators
  // of 30 l in 40 l, their own 31.25 Hz lowered to 25 by 0.5625 of their mass.
  PassiveRadiator r = RadiatorFromDatasheet(31.25, 6, 0.03, 0.02, 0.01);
  r.count = 2;
  r.added_mass_kg = 0.5625 * r.mms_kg;
  EXPECT_NEAR(25, RadiatorResonanceHz(r), 1e-9);
  EXPECT_NEAR(0.06, RadiatorVasM3(r), 1e-12);
  EXPECT_NEAR(39.528, RadiatorTuningHz(r, 0.04), 5e-4);
  EXPECT_NEAR(39.53, std::round(RadiatorTuningHz(r, 0.04) * 100) / 100, 1e-9);

  // The helper finds that mass again, and says when no mass reaches a tuning.
  double mass = 0;
  ASSERT_TRUE(AddedMassForTuning(r, 0.04, 25 * std::sqrt(2.5), &mass).ok());
  EXPECT_NEAR(0.5625 * r.mms_kg, mass, 1e-9 * r.mms_kg);
  const Status heavy = AddedMassForTuning(r, 0.04, 60, &mass);
  EXPECT_EQ("Fb 60 Hz is not reachable: the radiator is too heavy (without added mass it tunes the box to 49.41 Hz)",
            heavy.message());
  const Status light = AddedMassForTuning(r, 0.04, 20, &mass, 0.1);
  EXPECT_NE(std::string::npos, light.message().find("Fb 20 Hz is not reachable: the radiator is too light (it needs"))
      << light.message();
}

TEST(PassiveRadiator, IsTheFourthOrderHighPassWithANotchAtTheRadiatorsResonance) {
  // Without losses: H = s^2 (s^2 + wp^2) / N, N = cone (s^2 + wb^2) +
  // alpha ws^2 (s^2 + wp^2), the cone still at Fb and the output nil at Fp'.
  Enclosure e = Box(EnclosureKind::kPassiveRadiator, 50);
  e.radiator = RadiatorFromDatasheet(20, 1e300, 0.06, 0.033, 0.012);
  e.radiator.added_mass_kg = 0.05;
  const double fp = RadiatorResonanceHz(e.radiator), fb = RadiatorTuningHz(e.radiator, 0.05);
  const double wp2 = std::pow(2 * kPi * fp, 2), wb2 = std::pow(2 * kPi * fb, 2);
  const EnclosureCircuit c = Lossless(e);
  ForFrequencies([&](double f) {
    const Complex s = S(f);
    const Complex h = s * s * (s * s + wp2) / (Cone(s) * (s * s + wb2) + AlphaWs2(0.05) * (s * s + wp2));
    ExpectSameComplex(h, c.At(f).response, f, "H");
  });
  EXPECT_LT(c.At(fp).box_gain, 1e-9);
  EXPECT_LT(c.At(fb).excursion_m_per_v, 1e-12);
  EXPECT_NEAR(6, std::abs(c.At(fb).impedance), 1e-9);
  // And the radiator then carries all the box's breathing.
  EXPECT_GT(c.At(fb).radiator_excursion_m_per_v, 1e-4);
}

TEST(PassiveRadiator, OfEnormousComplianceIsTheVentedBoxOfItsAcousticMass) {
  Enclosure e = Box(EnclosureKind::kPassiveRadiator, 60);
  e.radiator = Radiator();
  e.radiator.cms_m_per_n *= 1e5;
  e.radiator.rms_kg_s = 0;  // a vent without loss
  // The vent of the radiator's acoustic mass tunes 60 l to wb^2 = 1 / (Map Cab).
  const double map = e.radiator.mms_kg / (e.radiator.sd_m2 * e.radiator.sd_m2), cab = 0.06 / kRhoC2;
  const double fb = 1 / (2 * kPi * std::sqrt(map * cab));
  AnalysisInput vented = Driver();
  vented.closed = false;
  vented.vb_m3 = 0.06;
  vented.fb_hz = fb;
  AnalysisOptions o;
  o.grid = FrequencyGrid::PerOctave(5, 500, 24);
  o.input_power_w = 1;
  Analysis pr, box;
  ASSERT_TRUE(Analyze(In(e), o, &pr).ok());
  ASSERT_TRUE(Analyze(vented, o, &box).ok());
  for (size_t i = 0; i < box.frequency_hz.size(); ++i) {
    const double f = box.frequency_hz[i];
    EXPECT_NEAR(box.response_db[i], pr.response_db[i], 0.01) << f;
    EXPECT_NEAR(box.impedance_ohm[i], pr.impedance_ohm[i], 1e-3 * box.impedance_ohm[i]) << f;
    EXPECT_NEAR(box.excursion_mm[i], pr.excursion_mm[i], 1e-3 * box.excursion_mm[i]) << f;
    EXPECT_NEAR(box.phase_deg[i], pr.phase_deg[i], 0.1) << f;
  }
}

TEST(PassiveRadiator, WithoutMassLoadsTheConeAsAClosedBoxOfBothVolumes) {
  // Vb 40 l and Vap 60 l: the cone works into 100 l, so its impedance and
  // excursion are the closed box's, with wc = ws sqrt(1 + Vas / 100 l); the
  // output is that box's times Vb / (Vb + Vap).
  Enclosure e = Box(EnclosureKind::kPassiveRadiator, 40);
  e.radiator = Radiator();
  e.radiator.mms_kg = 0;
  e.radiator.rms_kg_s = 0;
  const EnclosureCircuit c = Lossless(e);
  const double ws = 2 * kPi * 25, wc = ws * std::sqrt(1 + 0.07875 / 0.1);
  const double qmc = 4 * wc / ws, qtc = 4.0 / 11 * wc / ws;
  // Bl / (Re Mms), from Mms = 1 / (ws^2 Cms), Cms = Vas / (rho0 c^2 Sd^2).
  const double mms = kRhoC2 * 0.033 * 0.033 / (ws * ws * 0.07875);
  const double bl_re_mms = std::sqrt(ws * mms * 6 / 0.4) / (6 * mms);
  ForFrequencies([&](double f) {
    const Complex s = S(f), closed = s * s + s * wc / qtc + wc * wc;
    const CircuitPoint p = c.At(f);
    ExpectSameComplex(6.0 + 6 * ws / 0.4 * s / (s * s + s * wc / qmc + wc * wc), p.impedance, f, "Z");
    EXPECT_NEAR(bl_re_mms / std::abs(closed), p.excursion_m_per_v, 1e-9 * p.excursion_m_per_v) << f;
    ExpectSameComplex(0.4 * s * s / closed, p.response, f, "H");
  });
}

// The voice coils the impedance fit gives, as the fit writes them: Le alone,
// Le with L2 shunted by R2, Le with K s^n.
struct CoilCase {
  const char* name;
  double le_mh;
  CoilLosses losses;
  Complex (*z)(Complex s);
};
const CoilCase kCoils[] = {
    {"Le", 0.4, {}, [](Complex s) { return s * 0.4e-3; }},
    {"lossy inductance", 0.25, {0.6, 8, 0, 0}, [](Complex s) { return s * 0.25e-3 + s * 0.6e-3 * 8.0 / (8.0 + s * 0.6e-3); }},
    {"semi-inductance", 0.05, {0, 0, 0.02, 0.68}, [](Complex s) { return s * 0.05e-3 + 0.02 * std::pow(s, 0.68); }},
    {"semi-inductance of n 1", 0, {0, 0, 1e-3, 1}, [](Complex s) { return s * 1e-3; }},
};

TEST(EnclosureCircuit, ImpedanceIsTheClosedBoxDriverInSeriesWithItsCoil) {
  // Z = Re + Rg + ZL(s) + (Re ws / Qes) s / (s^2 + s ws / Qms + wc^2).
  const Enclosure e = Box(EnclosureKind::kClosed, 30);
  const double ws = 2 * kPi * 25, wc2 = ws * ws * (1 + 0.07875 / 0.03);
  for (const CoilCase& c : kCoils) {
    CircuitSettings settings = Leaking(kNoLeak);
    settings.rg_ohm = 0.5;
    const EnclosureCircuit plain(In(e), e, settings);
    settings.le_mh = c.le_mh;
    settings.coil = c.losses;
    const EnclosureCircuit circuit(In(e), e, settings);
    for (double f : {3.0, 25.0, 80.0, 1000.0, 3000.0, 20000.0}) {
      const Complex s = S(f);
      const Complex motional = 6 * ws / 0.4 * s / (s * s + s * ws / 4.0 + wc2);
      ExpectSameComplex(6.5 + c.z(s) + motional, circuit.At(f).impedance, f, c.name);
      EXPECT_EQ(plain.At(f).response, circuit.At(f).response) << c.name;
    }
  }
}

TEST(Bandpass4, IsTheSealedDriverBehindAVentedChamber) {
  // H = wb^2 s^2 / N, N = (s^2 + s ws / Qts + wc^2)(s^2 + wb^2) + alpha_f ws^2 s^2,
  // wc^2 = ws^2 (1 + Vas / Vr).
  Enclosure e = Box(EnclosureKind::kBandpass4, 30, 55);
  e.vf_m3 = 0.02;
  const EnclosureCircuit c = Lossless(e);
  const double ws = 2 * kPi * 25, wc2 = ws * ws * (1 + 0.07875 / 0.03), wb2 = std::pow(2 * kPi * 55, 2);
  ForFrequencies([&](double f) {
    const Complex s = S(f);
    const Complex n = (s * s + s * ws / (4.0 / 11) + wc2) * (s * s + wb2) + AlphaWs2(0.02) * s * s;
    ExpectSameComplex(wb2 * s * s / n, c.At(f).response, f, "H");
  });
}

TEST(Bandpass6, SumsItsTwoVentsInOppositePhase) {
  // The rear vent gives -U wr^2 / (s^2 + wr^2), the front one U wf^2 / (s^2 +
  // wf^2): H = (wf^2 - wr^2) s^4 / N with N = cone (s^2 + wr^2)(s^2 + wf^2) +
  // alpha_r ws^2 s^2 (s^2 + wf^2) + alpha_f ws^2 s^2 (s^2 + wr^2).
  const struct {
    double fr, ff;
  } kCases[] = {{30, 70}, {45, 40}};
  for (const auto& t : kCases) {
    Enclosure e;
    e.kind = EnclosureKind::kBandpass6;
    e.vb_m3 = 0.05;
    e.vf_m3 = 0.025;
    e.fr_hz = t.fr;
    e.ff_hz = t.ff;
    const EnclosureCircuit c = Lossless(e);
    const double wr2 = std::pow(2 * kPi * t.fr, 2), wf2 = std::pow(2 * kPi * t.ff, 2);
    ForFrequencies([&](double f) {
      const Complex s = S(f), s2 = s * s;
      const Complex n = Cone(s) * (s2 + wr2) * (s2 + wf2) + AlphaWs2(0.05) * s2 * (s2 + wf2) +
                        AlphaWs2(0.025) * s2 * (s2 + wr2);
      ExpectSameComplex((wf2 - wr2) * s2 * s2 / n, c.At(f).response, f, "H, vents at " + std::to_string(t.fr));
    });
  }
}

TEST(EnclosureCircuit, LossesSourceResistanceAndFiltersAreSmallsBox) {
  // A vented 60 l at 30 Hz, each loss alone, against the closed forms:
  //   QL: N = cone (s^2 + s wb / QL + wb^2) + alpha ws^2 s^2,         H = s^4 / N
  //   QA: N = cone (s^2 + s wb / QA + wb^2) + alpha ws^2 s^2 (1 + s / (QA wb)), H = s^4 / N
  //   QP: N = cone (s^2 + s wb / QP + wb^2) + alpha ws^2 s (s + wb / QP),  H = s^3 (s + wb / QP) / N
  // Rg, which turns Qes into Qes (Re + Rg) / Re, and a high-pass at 20 Hz,
  // Q 0.707, which multiplies the lossless box by s^2 / (s^2 + s wc / Q + wc^2).
  const double wb = 2 * kPi * 30, wc = 2 * kPi * 20;
  const Enclosure e = Box(EnclosureKind::kVented, 60, 30);
  const char* kCases[] = {"QL 5", "QA 3", "QP 8", "Rg 1.5", "high-pass"};
  for (const std::string name : kCases) {
    CircuitSettings settings = Leaking(name == "QL 5" ? 5 : kNoLeak);
    if (name == "QA 3") settings.absorption_q = 3;
    if (name == "QP 8") settings.vent_loss_q = 8;
    if (name == "Rg 1.5") settings.rg_ohm = 1.5;
    if (name == "high-pass") settings.filters.push_back(HighPassSection({20, 0.707}));
    const EnclosureCircuit c(In(e), e, settings);
    const double qes = 0.4 * (6 + settings.rg_ohm) / 6, qts = 1 / (1 / qes + 1 / 4.0);
    ForFrequencies([&](double f) {
      const Complex s = S(f), s2 = s * s, cone = Cone(s, qts), a = AlphaWs2(0.06);
      Complex h = s2 * s2 / (cone * (s2 + wb * wb) + a * s2);
      if (name == "QL 5") h = s2 * s2 / (cone * (s2 + s * wb / 5.0 + wb * wb) + a * s2);
      if (name == "QA 3") h = s2 * s2 / (cone * (s2 + s * wb / 3.0 + wb * wb) + a * s2 * (1.0 + s / (3 * wb)));
      if (name == "QP 8") h = s2 * s * (s + wb / 8) / (cone * (s2 + s * wb / 8.0 + wb * wb) + a * s * (s + wb / 8));
      if (name == "high-pass") h *= s2 / (s2 + s * wc / 0.707 + wc * wc);
      ExpectSameComplex(h, c.At(f).response, f, name);
    });
  }
}

// The circuit's lossless response on a fine logarithmic grid.
struct Extremes {
  double peak_db, peak_hz, dip_db;
};
Extremes ExtremesOf(const EnclosureCircuit& c, double from, double to) {
  Extremes x{-1e9, 0, 1e9};
  double prev2 = 0, prev = 0;
  int i = 0;
  for (double f = from; f <= to; f *= 1.0001, ++i) {
    const double db = 10 * std::log10(c.ResponsePower(f));
    if (db > x.peak_db) {
      x.peak_db = db;
      x.peak_hz = f;
    }
    // A local minimum between the two peaks of a rippled band.
    if (i >= 2 && prev < prev2 && prev < db) x.dip_db = std::min(x.dip_db, prev);
    prev2 = prev;
    prev = db;
  }
  return x;
}

TEST(Bandpass4Design, TheBoxesShowTheRippleAndCornersTheyAreDesignedFor) {
  const struct {
    double ripple;
    std::optional<double> lower_hz;
  } kCases[] = {{0, std::nullopt}, {0.35, std::nullopt}, {1.25, std::nullopt}, {0, 30}, {1.25, 35}};
  for (const auto& t : kCases) {
    Bandpass4Design d;
    ASSERT_TRUE(DesignBandpass4(25, 4.0 / 11, 0.07875, t.ripple, t.lower_hz, &d).ok());
    const std::string at = "ripple " + std::to_string(t.ripple) + " from " + std::to_string(d.lower_hz) + " Hz";
    Enclosure e = Box(EnclosureKind::kBandpass4, d.vr_m3 * 1000, d.fb_hz);
    e.vf_m3 = d.vf_m3;
    const EnclosureCircuit c = Lossless(e);
    const Extremes x = ExtremesOf(c, 5, 1000);
    const double centre_db = 10 * std::log10(c.ResponsePower(d.fb_hz));
    // Even the flat design has the shallowest of dips at its centre.
    const double dip_db = std::min(x.dip_db, x.peak_db);
    EXPECT_NEAR(t.ripple, x.peak_db - dip_db, 0.05) << at;
    EXPECT_NEAR(d.ripple_db, x.peak_db - centre_db, 1e-4) << at;
    EXPECT_NEAR(d.gain_db, centre_db, 1e-9) << at;
    EXPECT_NEAR(dip_db, centre_db, 1e-4) << at;
    for (double corner : {d.lower_hz, d.upper_hz}) {
      EXPECT_NEAR(centre_db - 10 * std::log10(2.0), 10 * std::log10(c.ResponsePower(corner)), 1e-9) << at;
    }
    EXPECT_NEAR(d.fb_hz * d.fb_hz, d.lower_hz * d.upper_hz, 1e-9 * d.fb_hz * d.fb_hz) << at;
    // Through the analysis the cut-offs are taken below the peak.
    Analysis a;
    AnalysisOptions o;
    o.grid = FrequencyGrid::Linear(10, 400, 1);
    o.leakage_q = 1e12;
    ASSERT_TRUE(Analyze(In(e), o, &a).ok());
    for (const auto& [cutoff, side] : {std::pair{a.f3_hz, -1}, std::pair{a.f3_upper_hz, 1}}) {
      ASSERT_TRUE(cutoff.has_value()) << at;
      EXPECT_NEAR(x.peak_db - 3, 10 * std::log10(c.ResponsePower(*cutoff)), 0.001) << at;
      EXPECT_EQ(side, *cutoff < x.peak_hz ? -1 : 1) << at;
    }
  }
}

TEST(Bandpass4Design, RefusesOtherRipplesAndCornersOutOfReach) {
  Bandpass4Design d;
  EXPECT_EQ("a passband ripple of 0.5 dB: give 0, 0.35 or 1.25",
            DesignBandpass4(25, 0.36, 0.08, 0.5, std::nullopt, &d).message());
  const Status low = DesignBandpass4(25, 0.36, 0.08, 0, 10, &d);
  EXPECT_NE(std::string::npos, low.message().find("a lower corner of 10 Hz is below what the driver reaches"))
      << low.message();
}

TEST(EnclosureCircuit, PhaseIsContinuousAndGroupDelayIsItsSlope) {
  Enclosure pr = Box(EnclosureKind::kPassiveRadiator, 50);
  pr.radiator = Radiator();
  Enclosure bp4 = Box(EnclosureKind::kBandpass4, 30, 55);
  bp4.vf_m3 = 0.02;
  Enclosure bp6 = Box(EnclosureKind::kBandpass6, 50);
  bp6.vf_m3 = 0.025;
  bp6.fr_hz = 30;
  bp6.ff_hz = 70;
  // Far above the band the phase is -90 degrees per order of the roll-off
  // (without leaks: a leaking front chamber falls at 6 dB per octave there).
  const struct {
    const char* name;
    Enclosure e;
    double phase_at_top;
  } kCases[] = {{"passive radiator", pr, 0}, {"4th-order bandpass", bp4, -180}, {"6th-order bandpass", bp6, -180}};
  for (const auto& t : kCases) {
    AnalysisOptions o;
    o.grid = FrequencyGrid::PerOctave(1, 20000, 400);
    o.leakage_q = 1e9;
    Analysis a;
    ASSERT_TRUE(Analyze(In(t.e), o, &a).ok()) << t.name;
    EXPECT_NEAR(t.phase_at_top, a.phase_deg.back(), 3) << t.name;
    const EnclosureCircuit c(In(t.e), t.e, Leaking(1e9));
    for (size_t i = 0; i + 1 < a.frequency_hz.size(); ++i) {
      const double f = a.frequency_hz[i], df = 1e-6 * f;
      const double slope_ms = -1000 * (c.At(f + df).phase_deg - c.At(f - df).phase_deg) * kPi / 180 / (4 * kPi * df);
      ASSERT_NEAR(a.group_delay_ms[i], slope_ms, 1e-5 * std::fabs(slope_ms) + 1e-7) << t.name << " at " << f << " Hz";
      ASSERT_LT(std::fabs(a.phase_deg[i + 1] - a.phase_deg[i]), 10) << t.name << " at " << f;
    }
  }
}

TEST(EnclosureAnalysis, LimitsAreWhereTheConeOrTheRadiatorReachesItsXmax) {
  // At the largest power the analysis allows at a frequency, the cone or the
  // radiator, whichever limits, is exactly at its Xmax (peak), or the power
  // is the rating.
  Enclosure e = Box(EnclosureKind::kPassiveRadiator, 50);
  e.radiator = Radiator();
  e.radiator.xmax_m = 0.004;
  AnalysisOptions o;
  o.grid = FrequencyGrid::PerOctave(10, 200, 12);
  Analysis limits;
  ASSERT_TRUE(Analyze(In(e), o, &limits).ok());
  int by_cone = 0, by_radiator = 0, thermal = 0;
  for (size_t i = 0; i < limits.frequency_hz.size(); ++i) {
    AnalysisOptions at = o;
    at.grid = FrequencyGrid::PerOctave(limits.frequency_hz[i], limits.frequency_hz[i], 1);
    at.input_power_w = limits.max_power_peak_w[i];
    Analysis a;
    ASSERT_TRUE(Analyze(In(e), at, &a).ok());
    const double cone = a.excursion_mm[0] / 6, radiator = a.radiator_excursion_mm[0] / 4;
    const std::string f = std::to_string(limits.frequency_hz[i]) + " Hz";
    EXPECT_NEAR(limits.max_spl_peak_db[i], a.spl_db[0], 1e-9) << f;
    if (std::fabs(at.input_power_w.value() - 200) < 1e-9) {
      ++thermal;
      EXPECT_LE(std::max(cone, radiator), 1 + 1e-12) << f;
    } else {
      EXPECT_NEAR(1, std::max(cone, radiator), 1e-12) << f;
      ++(cone > radiator ? by_cone : by_radiator);
    }
  }
  // The case covers all three.
  EXPECT_GT(by_cone, 0);
  EXPECT_GT(by_radiator, 0);
  EXPECT_GT(thermal, 0);
}

}  // namespace
}  // namespace sono
