#include "model/analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "model/box_circuit.h"
#include "model/drive_filters.h"
#include "model/enclosure_circuit.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadToDeg = 180.0 / kPi;
// 20 log10(x) = kDbPerNeper ln(x); the natural logarithm is the quicker one.
const double kDbPerNeper = 20 / std::log(10.0);
const double kSqrt2 = std::sqrt(2.0);

Status Refuse(const std::string& what) { return Status::Error("Cannot analyse: " + what); }

bool Positive(double v) { return std::isfinite(v) && v > 0; }

std::string Shown(double v) {
  if (std::isnan(v)) return "not a number";
  return std::isfinite(v) ? NumberDigits(v) : std::string("infinite");
}

Status CheckEnclosure(const Enclosure& e) {
  const PassiveRadiator& r = e.radiator;
  const bool radiator = e.kind == EnclosureKind::kPassiveRadiator, bandpass = IsBandpass(e.kind);
  const struct {
    const char* name;
    bool used;
    double value;
  } kPositive[] = {{"the vent frequency Fb", e.kind == EnclosureKind::kVented || e.kind == EnclosureKind::kBandpass4,
                    e.fb_hz},
                   {"the front chamber's volume", bandpass, e.vf_m3},
                   {"the rear vent's frequency", e.kind == EnclosureKind::kBandpass6, e.fr_hz},
                   {"the front vent's frequency", e.kind == EnclosureKind::kBandpass6, e.ff_hz},
                   {"the radiator's compliance", radiator, r.cms_m_per_n},
                   {"the radiator's area", radiator, r.sd_m2},
                   {"the radiator's Xmax", radiator, r.xmax_m}};
  for (const auto& p : kPositive) {
    if (p.used && !Positive(p.value)) {
      return Refuse(std::string(p.name) + " must be above 0 (it is " + Shown(p.value) + ").");
    }
  }
  if (radiator) {
    // A radiator without mass or loss is the closed box's limit, and taken.
    const struct {
      const char* name;
      double value;
    } kNotNegative[] = {{"the radiator's mass", r.mms_kg},
                        {"the radiator's resistance", r.rms_kg_s},
                        {"the radiator's added mass", r.added_mass_kg}};
    for (const auto& p : kNotNegative) {
      if (!(std::isfinite(p.value) && p.value >= 0)) {
        return Refuse(std::string(p.name) + " must be 0 or more (it is " + Shown(p.value) + ").");
      }
    }
    if (r.count < 1) return Refuse("there must be at least one radiator (there are " + std::to_string(r.count) + ").");
  }
  return Status::Ok();
}

// An input built by hand gets the checks that one from a design state has.
Status CheckInput(const AnalysisInput& in) {
  const struct {
    const char* name;
    double value;
  } kPositive[] = {{"Fs", in.fs_hz},
                   {"Qts", in.qts},
                   {"Qes", in.qes},
                   {"Qms", in.qms},
                   {"Vas", in.vas_m3},
                   {"Re", in.re_ohm},
                   {"the power rating", in.power_rating_w},
                   {"Xmax", in.xmax_m},
                   {"the piston area", in.piston_area_m2},
                   {"the design model's piston area", in.model_piston_area_m2},
                   {"the voice-coil inductance factor", in.inductance_factor},
                   {"the box volume Vb", in.enclosure ? in.enclosure->vb_m3 : in.vb_m3},
                   {"the vent frequency Fb", in.enclosure ? 1 : in.fb_hz},
                   {"the default leakage Q", in.default_leakage_q},
                   {"the equalizer frequency", in.equalized ? in.eq_corner_hz : 1},
                   {"the equalizer D", in.equalized ? in.eq_damping : 1}};
  for (const auto& p : kPositive) {
    if (!Positive(p.value)) return Refuse(std::string(p.name) + " must be above 0 (it is " + Shown(p.value) + ").");
  }
  if (in.enclosure) return CheckEnclosure(*in.enclosure);
  return Status::Ok();
}

Status CheckOptions(const AnalysisInput& in, const AnalysisOptions& o, DesignField* field) {
  if (o.input_power_w && !Positive(*o.input_power_w)) {
    *field = DesignField::kInputPower;
    return Refuse("the input power must be above 0 W (it is " + Shown(*o.input_power_w) + ").");
  }
  if (o.vent_diameter_m) {
    *field = DesignField::kVentDiameterIn;
    if (!Positive(*o.vent_diameter_m)) {
      return Refuse("the vent diameter must be above 0 (it is " + Shown(*o.vent_diameter_m) + " m).");
    }
    if (in.enclosure ? !HasVent(in.enclosure->kind) : in.closed) {
      return Refuse(std::string(in.enclosure && in.enclosure->kind == EnclosureKind::kPassiveRadiator
                                    ? "a passive-radiator box"
                                    : "a closed box") +
                    " has no vent to give an air speed for.");
    }
    if (!o.input_power_w) return Refuse("the vent air speed needs an input power.");
  }
  if (!(std::isfinite(o.le_mh) && o.le_mh >= 0)) {
    *field = DesignField::kLe;
    return Refuse("the voice-coil inductance must be 0 mH or more (it is " + Shown(o.le_mh) + ").");
  }
  const CoilLosses& c = o.coil;
  const auto unset = [](double v) { return v == 0; };
  const bool lossy = Positive(c.l2_mh) && Positive(c.r2_ohm) && unset(c.k) && unset(c.n);
  const bool semi = Positive(c.k) && Positive(c.n) && c.n <= 1 && unset(c.l2_mh) && unset(c.r2_ohm);
  if (!(lossy || semi || (unset(c.l2_mh) && unset(c.r2_ohm) && unset(c.k) && unset(c.n)))) {
    *field = c.l2_mh != 0 || c.r2_ohm != 0 ? DesignField::kLeL2 : DesignField::kLeK;
    return Refuse("the voice coil's losses must be L2 and R2 above 0, or K above 0 with n above 0 and up to 1 "
                  "(they are L2 " + Shown(c.l2_mh) + " mH, R2 " + Shown(c.r2_ohm) + " ohm, K " + Shown(c.k) +
                  ", n " + Shown(c.n) + ").");
  }
  if (o.leakage_q && !Positive(*o.leakage_q)) {
    *field = DesignField::kLeakageQ;
    return Refuse("the leakage Q must be above 0 (it is " + Shown(*o.leakage_q) + ").");
  }
  const struct {
    DesignField field;
    const char* name;
    std::optional<double> value;
  } kPositive[] = {
      {DesignField::kAbsorptionQ, "the absorption Q", o.absorption_q},
      {DesignField::kVentLossQ, "the vent loss Q", o.vent_loss_q},
      {DesignField::kHighpassHz, "the high-pass frequency", o.highpass ? std::optional(o.highpass->fc_hz) : std::nullopt},
      {DesignField::kHighpassQ, "the high-pass Q", o.highpass ? std::optional(o.highpass->q) : std::nullopt},
      {DesignField::kLinkwitzF0, "F0 of the Linkwitz transform", o.linkwitz ? std::optional(o.linkwitz->f0_hz) : std::nullopt},
      {DesignField::kLinkwitzF0, "Q0 of the Linkwitz transform", o.linkwitz ? std::optional(o.linkwitz->q0) : std::nullopt},
      {DesignField::kLinkwitzF0, "Fp of the Linkwitz transform", o.linkwitz ? std::optional(o.linkwitz->fp_hz) : std::nullopt},
      {DesignField::kLinkwitzF0, "Qp of the Linkwitz transform", o.linkwitz ? std::optional(o.linkwitz->qp) : std::nullopt},
      {DesignField::kLinkwitzC2, "C2 of the Linkwitz transform", o.linkwitz_c2_f},
      {DesignField::kSampleRate, "the sample rate", o.sample_rate_hz},
  };
  for (const auto& p : kPositive) {
    if (p.value && !Positive(*p.value)) {
      *field = p.field;
      return Refuse(std::string(p.name) + " must be above 0 (it is " + Shown(*p.value) + ").");
    }
  }
  if (!(std::isfinite(o.rg_ohm) && o.rg_ohm >= 0)) {
    *field = DesignField::kRg;
    return Refuse("the source resistance must be 0 ohm or more (it is " + Shown(o.rg_ohm) + ").");
  }
  if (o.linkwitz) {
    std::string why;
    if (!LinkwitzCircuit(*o.linkwitz, o.linkwitz_c2_f, &why)) {
      *field = DesignField::kLinkwitzF0;
      return Refuse(why + ".");
    }
  }
  return Status::Ok();
}

// The largest value of `v` and its frequency.
void Largest(const std::vector<double>& v, const std::vector<double>& f, std::optional<double>* value,
             std::optional<double>* at_hz) {
  if (v.empty()) return;
  size_t best = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] > v[best]) best = i;
  }
  *value = v[best];
  *at_hz = f[best];
}

// A vent's length for its diameter, tuning its chamber of `vb_m3` to
// `fb_hz`, its length with the end corrections and its pipe resonance; the
// warnings about it, `which` naming it where a box has two.
void VentOf(double vb_m3, double fb_hz, const AnalysisOptions& o, const std::optional<double>& max_speed,
            const std::optional<double>& max_speed_hz, const char* which, Analysis* a, std::optional<double>* length,
            std::optional<double>* effective_length, std::optional<double>* pipe_resonance) {
  const double r = 0.5 * *o.vent_diameter_m, area = kPi * r * r;
  const double wb = 2 * kPi * fb_hz;
  // Map = rho0 Leff / Sv = 1 / (wb^2 Cab), Cab = Vb / (rho0 c^2).
  const double effective = area * kSpeedOfSoundMS * kSpeedOfSoundMS / (wb * wb * vb_m3);
  const double ends = o.vent_ends == AnalysisOptions::VentEnds::kFlanged ? 2 * 0.85
                      : o.vent_ends == AnalysisOptions::VentEnds::kFree  ? 2 * 0.61
                                                                         : 0.85 + 0.61;
  *effective_length = effective;
  *length = effective - ends * r;
  *pipe_resonance = kSpeedOfSoundMS / (2 * effective);
  const double top_hz = a->frequency_hz.back();
  const std::string vent = std::string("the ") + which + "vent";
  if (**length <= 0) {
    a->warnings.push_back(vent + " is too wide for this box and tuning: its end corrections alone are " +
                          NumberDigits(100 * ends * r) + " cm, more than the " + NumberDigits(100 * effective) +
                          " cm it needs");
  }
  if (**pipe_resonance < kPipeResonanceMargin * top_hz) {
    a->warnings.push_back(vent + "'s first pipe resonance at " + NumberDigits(**pipe_resonance) + " Hz is within " +
                          NumberDigits(kPipeResonanceMargin) + " times the top of the range (" +
                          NumberDigits(top_hz) + " Hz)");
  }
  if (max_speed && *max_speed > kVentNoiseSpeedMS) {
    a->warnings.push_back(vent + " air speed reaches " + NumberDigits(*max_speed) + " m/s at " +
                          NumberDigits(*max_speed_hz) + " Hz, beyond the " + NumberDigits(kVentNoiseSpeedMS) +
                          " m/s where port noise begins");
  }
}

// The vents' lengths, pipe resonances and warnings: the box's vent, a
// bandpass's front vent, and a 6th-order bandpass's rear vent beside it.
void VentFigures(const AnalysisInput& in, const AnalysisOptions& o, Analysis* a) {
  for (auto* v : {&a->vent_length_m, &a->vent_effective_length_m, &a->pipe_resonance_hz, &a->rear_vent_length_m,
                  &a->rear_vent_effective_length_m, &a->rear_pipe_resonance_hz}) {
    v->reset();
  }
  a->warnings.clear();
  if (!o.vent_diameter_m) return;
  const std::optional<Enclosure>& e = in.enclosure;
  if (!e) {
    if (in.closed) return;
    VentOf(in.vb_m3, in.fb_hz, o, a->max_vent_velocity_m_s, a->max_vent_velocity_hz, "", a, &a->vent_length_m,
           &a->vent_effective_length_m, &a->pipe_resonance_hz);
    return;
  }
  if (!HasVent(e->kind)) return;
  const bool six = e->kind == EnclosureKind::kBandpass6;
  const double front_m3 = IsBandpass(e->kind) ? e->vf_m3 : e->vb_m3;
  VentOf(front_m3, six ? e->ff_hz : e->fb_hz, o, a->max_vent_velocity_m_s, a->max_vent_velocity_hz,
         six ? "front " : "", a, &a->vent_length_m, &a->vent_effective_length_m, &a->pipe_resonance_hz);
  if (six) {
    VentOf(e->vb_m3, e->fr_hz, o, a->max_rear_vent_velocity_m_s, a->max_rear_vent_velocity_hz, "rear ", a,
           &a->rear_vent_length_m, &a->rear_vent_effective_length_m, &a->rear_pipe_resonance_hz);
  }
}

// Every curve of `a` on its frequencies from `circuit`, the cut-offs and the
// vents' figures.
template <class Circuit>
void Fill(const Circuit& circuit, const AnalysisInput& in, const AnalysisOptions& options, Analysis& a) {
  const bool filtered = in.equalized || circuit.filtered();
  const size_t n = a.frequency_hz.size();
  const bool at_power = options.input_power_w.has_value();
  const bool vent = options.vent_diameter_m.has_value();
  const std::optional<Enclosure>& enclosure = in.enclosure;
  const bool radiator = enclosure && enclosure->kind == EnclosureKind::kPassiveRadiator;
  const bool rear_vent = vent && enclosure && enclosure->kind == EnclosureKind::kBandpass6;
  // The design model's vent flow belongs to its own vented box.
  const bool model_vent = !enclosure && !in.closed;
  a.response.resize(n);
  for (auto* v : {&a.response_db, &a.phase_deg, &a.group_delay_ms, &a.impedance_ohm, &a.impedance_phase_deg,
                  &a.max_spl_db, &a.max_power_w, &a.max_spl_peak_db, &a.max_power_peak_w}) {
    v->resize(n);
  }
  for (auto* v : {&a.spl_db, &a.driver_power_w, &a.excursion_mm}) v->resize(at_power ? n : 0);
  a.vent_flow.resize(n);
  a.vent_velocity_m_s.resize(vent ? n : 0);
  a.radiator_excursion_mm.resize(at_power && radiator ? n : 0);
  a.rear_vent_velocity_m_s.resize(rear_vent ? n : 0);

  const double vin = at_power ? std::sqrt(*options.input_power_w * in.re_ohm) : 0;
  const double vent_area_m2 = vent ? 0.25 * kPi * *options.vent_diameter_m * *options.vent_diameter_m : 0;
  // SPL = 20 log10(k |H| V) with V at the driver, k the passband pressure
  // per volt over the reference pressure.
  const double k = circuit.passband_pressure_pa_per_v() / kReferencePressurePa;
  const double rated_v = std::sqrt(in.power_rating_w * in.re_ohm);
  const double rated_db = kDbPerNeper * std::log(k * rated_v);
  // The model's cone moves less per volt by its larger area; an enclosure
  // has no model's figures and takes each cone's own.
  const double model_area_ratio = enclosure ? 1.0 : in.model_piston_area_m2 / in.piston_area_m2;
  const double model_area_db = kDbPerNeper * std::log(model_area_ratio);
  const double sqrt2_db = kDbPerNeper * std::log(kSqrt2);
  const double radiator_xmax_m = radiator ? enclosure->radiator.xmax_m : 0;
  // SPL at the power is the response level raised by the drive's level.
  const double drive_db = at_power ? kDbPerNeper * std::log(k * vin) : 0;
  const double inv_re = 1 / in.re_ohm;

  for (size_t i = 0; i < n; ++i) {
    const CircuitPoint p = circuit.At(a.frequency_hz[i]);
    const double gain = p.box_gain * p.eq_gain;
    const double gain_db = kDbPerNeper * std::log(gain);
    const double box_db = filtered ? kDbPerNeper * std::log(p.box_gain) : gain_db;
    a.response[i] = p.response;
    a.response_db[i] = gain_db;
    a.phase_deg[i] = p.phase_deg;
    a.group_delay_ms[i] = 1000 * p.group_delay_s;
    const double z_re = p.impedance.real(), z_im = p.impedance.imag();
    a.impedance_ohm[i] = std::sqrt(z_re * z_re + z_im * z_im);
    // The real part of a passive impedance is positive.
    a.impedance_phase_deg[i] = kRadToDeg * std::atan(z_im / z_re);

    // The limits at the driver; a tie is thermal, as in the design model. A
    // radiator that reaches its Xmax before the cone limits instead.
    double excursion_v = in.xmax_m / p.excursion_m_per_v;
    if (radiator) excursion_v = std::min(excursion_v, radiator_xmax_m / p.radiator_excursion_m_per_v);
    const double model_v = excursion_v * model_area_ratio, peak_v = excursion_v / kSqrt2;
    const bool model_by_excursion = model_v < rated_v, peak_by_excursion = peak_v < rated_v;
    const double excursion_db =
        model_by_excursion || peak_by_excursion ? kDbPerNeper * std::log(k * p.box_gain * excursion_v) : 0;
    const double inv_eq2 = 1 / (p.eq_gain * p.eq_gain);
    const double model_drive = model_by_excursion ? model_v : rated_v;
    const double peak_drive = peak_by_excursion ? peak_v : rated_v;
    a.max_spl_db[i] = model_by_excursion ? excursion_db + model_area_db : box_db + rated_db;
    a.max_power_w[i] = model_drive * model_drive * inv_eq2 * inv_re;
    a.max_spl_peak_db[i] = peak_by_excursion ? excursion_db - sqrt2_db : box_db + rated_db;
    a.max_power_peak_w[i] = peak_drive * peak_drive * inv_eq2 * inv_re;
    // The design model's vent flow is the pressure of its own limit at 1 m
    // times Fb^2 / f^3.
    if (!model_vent) {
      // None for the enclosures the design model does not have.
      a.vent_flow[i] = enclosure ? std::nan("") : 0;
    } else {
      const double pressure_pa = std::pow(10.0, a.max_spl_db[i] / 20) / 50000;
      const double ratio = in.fb_hz / a.frequency_hz[i];
      a.vent_flow[i] = pressure_pa * ratio * ratio / a.frequency_hz[i];
    }

    if (!at_power) continue;
    const double v = vin * p.eq_gain;
    a.spl_db[i] = gain_db + drive_db;
    a.driver_power_w[i] = v * v * inv_re;
    a.excursion_mm[i] = 1000 * kSqrt2 * p.excursion_m_per_v * v;
    if (vent) a.vent_velocity_m_s[i] = kSqrt2 * p.vent_flow_m3_s_per_v * v / vent_area_m2;
    if (radiator) a.radiator_excursion_mm[i] = 1000 * kSqrt2 * p.radiator_excursion_m_per_v * v;
    if (rear_vent) a.rear_vent_velocity_m_s[i] = kSqrt2 * p.rear_vent_flow_m3_s_per_v * v / vent_area_m2;
  }

  const double kLevels[] = {-3, -6, -10};
  Cutoff cutoffs[3], upper[3];
  const auto power = [&circuit](double f) { return circuit.ResponsePower(f); };
  a.bandpass = enclosure && IsBandpass(enclosure->kind);
  if (a.bandpass) {
    FindBandCutoffs(power, a.frequency_hz.front(), a.frequency_hz.back(), kLevels, cutoffs, upper, 3);
  } else {
    FindTrueCutoffs(power, a.frequency_hz.front(), a.frequency_hz.back(), kLevels, cutoffs, 3);
  }
  const struct {
    std::optional<double>* hz;
    CutoffBeyond* beyond;
    const Cutoff& found;
  } kCutoffs[] = {{&a.f3_hz, &a.f3_beyond, cutoffs[0]},          {&a.f6_hz, &a.f6_beyond, cutoffs[1]},
                  {&a.f10_hz, &a.f10_beyond, cutoffs[2]},        {&a.f3_upper_hz, &a.f3_upper_beyond, upper[0]},
                  {&a.f6_upper_hz, &a.f6_upper_beyond, upper[1]}, {&a.f10_upper_hz, &a.f10_upper_beyond, upper[2]}};
  for (const auto& c : kCutoffs) {
    *c.hz = c.found.hz;
    *c.beyond = c.found.beyond;
  }
  for (auto* v : {&a.max_excursion_mm, &a.max_excursion_hz, &a.max_vent_velocity_m_s, &a.max_vent_velocity_hz,
                  &a.max_radiator_excursion_mm, &a.max_radiator_excursion_hz, &a.max_rear_vent_velocity_m_s,
                  &a.max_rear_vent_velocity_hz}) {
    v->reset();
  }
  Largest(a.excursion_mm, a.frequency_hz, &a.max_excursion_mm, &a.max_excursion_hz);
  Largest(a.vent_velocity_m_s, a.frequency_hz, &a.max_vent_velocity_m_s, &a.max_vent_velocity_hz);
  Largest(a.radiator_excursion_mm, a.frequency_hz, &a.max_radiator_excursion_mm, &a.max_radiator_excursion_hz);
  Largest(a.rear_vent_velocity_m_s, a.frequency_hz, &a.max_rear_vent_velocity_m_s, &a.max_rear_vent_velocity_hz);
  VentFigures(in, options, &a);
  a.closed_fc_hz.reset();
  a.closed_qtc.reset();
  if (!in.enclosure && in.closed && options.rg_ohm > 0) {
    const double root = std::sqrt(1 + in.vas_m3 / in.vb_m3);
    const double qes = in.qes * (in.re_ohm + options.rg_ohm) / in.re_ohm;
    a.closed_fc_hz = in.fs_hz * root;
    a.closed_qtc = root / (1 / in.qms + 1 / qes);
  }
}

}  // namespace

bool AnalysisOptions::ModelValues() const {
  return !leakage_q && !absorption_q && !vent_loss_q && rg_ohm == 0 && !highpass && !linkwitz;
}

Status Analyze(const AnalysisInput& in, const AnalysisOptions& options, Analysis* out, DesignField* field) {
  DesignField unused;
  DesignField& at = field ? *field : unused;
  at = DesignField::kDesign;
  if (Status s = CheckInput(in); !s.ok()) return s;
  at = DesignField::kAnalysis;
  if (Status s = CheckOptions(in, options, &at); !s.ok()) return s;
  std::vector<double> frequencies;
  at = DesignField::kGrid;
  if (Status s = GridFrequencies(options.grid, &frequencies); !s.ok()) return s;
  at = DesignField::kNone;
  // From here on nothing fails. The result's vectors keep their storage, so
  // a caller that analyses design after design does not allocate for each.
  Analysis& a = *out;
  a.frequency_hz.swap(frequencies);
  a.leakage_q = options.leakage_q.value_or(in.default_leakage_q);
  a.model_values = options.ModelValues();
  CircuitSettings settings{a.leakage_q, options.le_mh, options.rg_ohm, options.absorption_q, options.vent_loss_q, {},
                           options.coil};
  if (options.highpass) settings.filters.push_back(HighPassSection(*options.highpass));
  a.linkwitz_parts.reset();
  a.linkwitz_biquad.reset();
  if (options.linkwitz) {
    const Section section = LinkwitzSection(*options.linkwitz);
    settings.filters.push_back(section);
    std::string why;
    a.linkwitz_parts = LinkwitzCircuit(*options.linkwitz, options.linkwitz_c2_f, &why);
    a.sample_rate_hz = options.sample_rate_hz;
    // Matched where the transform acts, between its two resonances.
    a.linkwitz_biquad =
        DigitalBiquad(section, options.sample_rate_hz, std::sqrt(options.linkwitz->f0_hz * options.linkwitz->fp_hz));
  }
  if (in.enclosure) {
    Fill(EnclosureCircuit(in, *in.enclosure, settings), in, options, a);
  } else {
    Fill(BoxCircuit(in, settings), in, options, a);
  }
  return Status::Ok();
}

Status AnalyzeDesign(const DesignState& d, const AnalysisOptions& options, Analysis* out, DesignField* field) {
  AnalysisInput in;
  if (Status s = AnalysisInputFromDesign(d, &in); !s.ok()) {
    if (field) *field = DesignField::kDesign;
    return s;
  }
  return Analyze(in, options, out, field);
}

}  // namespace sono
