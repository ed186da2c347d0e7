// The filters a design may have before its amplifier, as second-order
// sections: a high-pass s^2 / (s^2 + s wc / Q + wc^2) and the Linkwitz
// transform (s^2 + s w0 / Q0 + w0^2) / (s^2 + s wp / Qp + wp^2), which moves
// a closed box's resonance (F0, Q0) to (Fp, Qp). For the transform: the part
// values of its usual circuit (an op-amp stage with R1, R2, R3, C1, C2, C3)
// for a chosen C2, and the coefficients of a digital biquad.
#ifndef MODEL_DRIVE_FILTERS_H_
#define MODEL_DRIVE_FILTERS_H_

#include <optional>
#include <string>

namespace sono {

// (n2 s^2 + n1 s + n0) / (s^2 + d1 s + d0), s in rad/s.
struct Section {
  double n2 = 1, n1 = 0, n0 = 0;
  double d1 = 0, d0 = 0;
};

struct HighPass {
  double fc_hz = 0;
  double q = 0.707;  // Butterworth
};

struct LinkwitzTransform {
  double f0_hz = 0, q0 = 0;  // the box's resonance and Q
  double fp_hz = 0, qp = 0;  // the ones it is moved to
};

Section HighPassSection(const HighPass& h);
Section LinkwitzSection(const LinkwitzTransform& t);

// With A = F0 / Fp and B = Q0 / Qp: k = (A - B) / (B - 1 / A),
// R1 = 1 / (2 pi F0 C2 2 Q0 (1 + k)), R2 = 2 k R1, C1 = C2 (2 Q0 (1 + k))^2,
// C3 = C1 / A^2, R3 = R1 A^2. The circuit needs k above 0.
struct LinkwitzParts {
  double k = 0;
  double r1_ohm = 0, r2_ohm = 0, r3_ohm = 0;
  double c1_f = 0, c2_f = 0, c3_f = 0;
  double boost_db = 0;  // 40 log10(F0 / Fp), at the lowest frequencies
};

// The parts, or why the usual circuit cannot be built.
std::optional<LinkwitzParts> LinkwitzCircuit(const LinkwitzTransform& t, double c2_f, std::string* why);

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The bilinear transform of a section at `sample_rate_hz`, prewarped so the
// digital filter matches the analog one exactly at `match_hz`.
Biquad DigitalBiquad(const Section& s, double sample_rate_hz, double match_hz);

}  // namespace sono

#endif  // MODEL_DRIVE_FILTERS_H_
