// The cabinets the analysis simulates besides the design model's closed and
// vented box: a box with passive radiators, and the 4th- and 6th-order
// bandpass boxes; with the passive radiator's own relations (its tuning in a
// box, the added mass a wanted tuning needs). SI units.
#ifndef MODEL_ENCLOSURE_H_
#define MODEL_ENCLOSURE_H_

#include <limits>

#include "model/design_fields.h"
#include "records/status.h"

namespace sono {

bool IsBandpass(EnclosureKind kind);
// Closed and passive-radiator boxes have no vent.
bool HasVent(EnclosureKind kind);

// One passive radiator by its mechanical values; `count` alike side by side.
struct PassiveRadiator {
  double mms_kg = 0;         // moving mass, without the added mass
  double cms_m_per_n = 0;    // suspension compliance
  double rms_kg_s = 0;       // mechanical resistance
  double sd_m2 = 0;          // piston area
  double xmax_m = 0;         // one-way peak excursion
  double added_mass_kg = 0;  // on each radiator
  int count = 1;
};

// A radiator from its datasheet's Fs, Qms and Vas (a Qms that is infinite
// gives a radiator without loss).
PassiveRadiator RadiatorFromDatasheet(double fs_hz, double qms, double vas_m3, double sd_m2, double xmax_m);

// Fp': the radiator's free resonance with the added mass.
double RadiatorResonanceHz(const PassiveRadiator& r);
// Vap of all the radiators together: the air volume of their compliance.
double RadiatorVasM3(const PassiveRadiator& r);
// The box tuning Fb = Fp' sqrt(1 + Vap / Vb): where the cone stands still.
double RadiatorTuningHz(const PassiveRadiator& r, double vb_m3);

// The mass to add to each radiator for the tuning `fb_hz` in `vb_m3`; refused
// when the radiator is too heavy for it (the tuning lies above its tuning
// without added mass) or too light (the mass needed is above
// `max_added_mass_kg`, a datasheet's limit where one is given).
Status AddedMassForTuning(const PassiveRadiator& r, double vb_m3, double fb_hz, double* added_mass_kg,
                          double max_added_mass_kg = std::numeric_limits<double>::infinity());

struct Enclosure {
  EnclosureKind kind = EnclosureKind::kClosed;
  double vb_m3 = 0;  // the box, or a bandpass's rear chamber (Vr)
  double vf_m3 = 0;  // a bandpass's front chamber
  double fb_hz = 0;  // the vent of a vented box or of a 4th-order bandpass
  double fr_hz = 0;  // a 6th-order bandpass's rear vent
  double ff_hz = 0;  // a 6th-order bandpass's front vent
  PassiveRadiator radiator;
};

}  // namespace sono

#endif  // MODEL_ENCLOSURE_H_
