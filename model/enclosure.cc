#include "model/enclosure.h"

#include <cmath>
#include <numbers>
#include <string>

#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kAirStiffness = kAirDensityKgM3 * kSpeedOfSoundMS * kSpeedOfSoundMS;  // rho0 c^2, Pa

std::string Grams(double kg) { return NumberDigits(std::round(kg * 1e4) / 10) + " g"; }
std::string Hertz(double hz) { return NumberDigits(std::round(hz * 100) / 100) + " Hz"; }

}  // namespace

bool IsBandpass(EnclosureKind kind) { return kind == EnclosureKind::kBandpass4 || kind == EnclosureKind::kBandpass6; }

bool HasVent(EnclosureKind kind) { return kind != EnclosureKind::kClosed && kind != EnclosureKind::kPassiveRadiator; }

PassiveRadiator RadiatorFromDatasheet(double fs_hz, double qms, double vas_m3, double sd_m2, double xmax_m) {
  PassiveRadiator r;
  const double ws = 2 * kPi * fs_hz;
  r.cms_m_per_n = vas_m3 / (kAirStiffness * sd_m2 * sd_m2);
  r.mms_kg = 1 / (ws * ws * r.cms_m_per_n);
  r.rms_kg_s = ws * r.mms_kg / qms;
  r.sd_m2 = sd_m2;
  r.xmax_m = xmax_m;
  return r;
}

double RadiatorResonanceHz(const PassiveRadiator& r) {
  return 1 / (2 * kPi * std::sqrt((r.mms_kg + r.added_mass_kg) * r.cms_m_per_n));
}

double RadiatorVasM3(const PassiveRadiator& r) {
  return r.count * kAirStiffness * r.cms_m_per_n * r.sd_m2 * r.sd_m2;
}

double RadiatorTuningHz(const PassiveRadiator& r, double vb_m3) {
  return RadiatorResonanceHz(r) * std::sqrt(1 + RadiatorVasM3(r) / vb_m3);
}

Status AddedMassForTuning(const PassiveRadiator& r, double vb_m3, double fb_hz, double* added_mass_kg,
                          double max_added_mass_kg) {
  // Fp' = Fb / sqrt(1 + Vap / Vb), and Fp' = 1 / (2 pi sqrt((Mmp + m) Cmp)).
  const double wp = 2 * kPi * fb_hz / std::sqrt(1 + RadiatorVasM3(r) / vb_m3);
  const double mass = 1 / (wp * wp * r.cms_m_per_n) - r.mms_kg;
  if (mass < 0) {
    PassiveRadiator bare = r;
    bare.added_mass_kg = 0;
    return Status::Error("Fb " + Hertz(fb_hz) + " is not reachable: the radiator is too heavy (without added mass " +
                         "it tunes the box to " + Hertz(RadiatorTuningHz(bare, vb_m3)) + ")");
  }
  if (mass > max_added_mass_kg) {
    return Status::Error("Fb " + Hertz(fb_hz) + " is not reachable: the radiator is too light (it needs " +
                         Grams(mass) + " added, more than its " + Grams(max_added_mass_kg) + ")");
  }
  *added_mass_kg = mass;
  return Status::Ok();
}

}  // namespace sono
