#include "model/design_request.h"

#include <cmath>
#include <filesystem>

#include "model/bandpass_design.h"
#include "model/driver_values.h"
#include "model/plot_scan.h"
#include "model/simulation.h"
#include "model/units.h"
#include "records/driver_record.h"
#include "records/number_format.h"

namespace sono {

namespace {

float Single(double v) { return static_cast<float>(v); }

// A value shown as the face's field holds it: singles as singles.
std::string Shown(const FieldInfo& info, double value) {
  return NumberDigits(info.single ? static_cast<double>(Single(value)) : value);
}

// A value outside its field's range: "--vb 25 is outside 0 to 20 ft^3; give
// --vb", "--input-power 0: must be above 0". A value taken from a default is
// named by what it is ("the ideal box volume").
std::optional<Refusal> OutOfRange(DesignField field, bool given, double value) {
  const FieldInfo& info = InfoOf(field);
  const bool above_low = !info.low || (info.low_open ? value > *info.low : value >= *info.low);
  const bool below_high = !info.high || value <= *info.high;
  if (above_low && below_high) return std::nullopt;
  Refusal r{field, {}};
  if (given) {
    r.pieces.emplace_back(field);
  } else {
    r.pieces.emplace_back(info.absent);
  }
  const std::string unit = *info.unit ? std::string(" ") + info.unit : "";
  if (info.low && info.high) {
    r.pieces.emplace_back(" " + Shown(info, value) + " is outside " + NumberDigits(*info.low) + " to " +
                          NumberDigits(*info.high) + unit);
    if (*info.absent) {
      r.pieces.emplace_back("; give ");
      r.pieces.emplace_back(field);
    }
  } else {
    r.pieces.emplace_back(" " + Shown(info, value) + ": must be " +
                          (info.low_open ? "above " + NumberDigits(*info.low) : NumberDigits(*info.low) + " or more"));
  }
  return r;
}

// A typed value outside its field's range; none when no value was typed.
std::optional<Refusal> OutOfRange(DesignField field, const std::optional<double>& typed) {
  if (!typed) return std::nullopt;
  return OutOfRange(field, true, *typed);
}

std::optional<Refusal> FromStatus(DesignField field, const Status& status) {
  if (status.ok()) return std::nullopt;
  return Refuse(field, status.message());
}

std::string RecordName(int r, const DriverRecord& record) {
  std::string model = record.Text(TextField::kModelNumber);
  model.erase(model.find_last_not_of(' ') + 1);
  return "record " + std::to_string(r) + " (" + model + ")";
}

// The record's driver into the design.
std::optional<Refusal> UseRecord(DesignField field, int r, const DriverRecord& record, DesignState* d) {
  if (std::optional<std::string> problem = LoadDriverRecord(record, d)) {
    return Refuse(field, RecordName(r, record) + ": " + *problem);
  }
  d->DriverFromDatabase = true;
  d->RecordNumber = static_cast<int16_t>(r);
  return std::nullopt;
}

std::optional<Refusal> LoadRecord(const DriverRequest& in, DesignState* d) {
  const DesignField field = in.model_number ? DesignField::kModelNumber : DesignField::kRecord;
  if (in.loaded && in.record && !in.model_number) return UseRecord(field, *in.record, *in.loaded, d);
  const std::string& db = in.database;
  if (!std::filesystem::exists(db)) return Refuse(field, "cannot read the driver file " + db);
  RecordFile file;
  if (Status status = file.Open(db); !status.ok()) return Refuse(field, status.message());
  if (std::optional<std::string> partial = file.PartialRecord()) return Refuse(field, *partial);
  const int count = file.RecordCount();
  int r = in.record.value_or(0);
  DriverRecord record;
  if (in.model_number) {
    std::vector<int> found;
    for (int i = 1; i <= count; ++i) {
      if (Status status = file.Read(i, &record); !status.ok()) return Refuse(field, status.message());
      std::string model = record.Text(TextField::kModelNumber);
      model.erase(model.find_last_not_of(' ') + 1);
      if (model == *in.model_number) found.push_back(i);
    }
    if (found.empty()) return Refuse(field, "no record of " + db + " has the model number " + *in.model_number);
    if (found.size() > 1) {
      return Refuse(field, {"the model number " + *in.model_number + " is in records " + std::to_string(found[0]) +
                                " and " + std::to_string(found[1]) + " of " + db + "; choose one with ",
                            DesignField::kRecord});
    }
    r = found[0];
  }
  if (r < 1 || r > count) {
    return Refuse(field, "there is no record " + std::to_string(r) + ": " + db + " holds " +
                             (count == 0 ? std::string("no records") : "records 1 to " + std::to_string(count)));
  }
  if (Status status = file.Read(r, &record); !status.ok()) return Refuse(field, status.message());
  return UseRecord(field, r, record, d);
}

std::optional<Refusal> TypedDriver(const DriverRequest& in, DesignState* d) {
  using F = DesignField;
  if (!in.fs_hz) return Refuse(F::kFs, {"missing ", F::kFs, " (the driver's free-air resonance, Hz)"});
  if (in.vas_ft3 && in.vas_l) return Refuse(F::kVasL, {"give Vas once: ", {F::kVasFt3, F::kVasL}});
  if (!in.vas_ft3 && !in.vas_l) return Refuse(F::kVasFt3, {"missing ", {F::kVasFt3, F::kVasL}, " (the driver's Vas)"});
  if (in.xmax_in && in.xmax_mm) return Refuse(F::kXmaxMm, {"give Xmax once: ", {F::kXmaxIn, F::kXmaxMm}});
  if (!in.xmax_in && !in.xmax_mm) {
    return Refuse(F::kXmaxIn, {"missing ", {F::kXmaxIn, F::kXmaxMm}, " (the driver's peak excursion)"});
  }
  const float qes = Single(in.qes.value_or(0)), qms = Single(in.qms.value_or(0));
  if (!in.qts && !(qes > 0 && qms > 0)) return Refuse(F::kQts, {"missing ", F::kQts, ", or ", F::kQes, " and ", F::kQms});
  if (in.qts && qes > 0 && qms > 0) {
    // A typed Qts is Qes Qms / (Qes + Qms) rounded to its last decimal.
    const double implied = static_cast<double>(qes) * qms / (static_cast<double>(qes) + qms);
    const double half_unit = 0.5 * std::pow(10.0, -in.qts_decimals);
    if (std::fabs(implied - *in.qts) > half_unit * (1 + 1e-5)) {
      return Refuse(F::kQts, {F::kQts, " " + NumberDigits(Single(*in.qts)) + " disagrees with ", F::kQes,
                              " " + NumberDigits(qes) + " and ", F::kQms,
                              " " + NumberDigits(qms) + ", which give Qts " + ShortestNumber(Single(implied)) +
                                  "; give ",
                              F::kQts, " alone, or ", F::kQes, " and ", F::kQms});
    }
  }
  // The values the design takes as they are typed, in the order the model
  // checks them; Qes and Qms may be 0 (unknown).
  const struct {
    DesignField field;
    const char* name;
    std::optional<double> value;
  } kPositive[] = {{F::kFs, "Fs", in.fs_hz},
                   {F::kQts, "Qts", in.qts},
                   {in.vas_l ? F::kVasL : F::kVasFt3, "Vas", in.vas_l ? in.vas_l : in.vas_ft3},
                   {F::kPower, "the power rating", in.power_w},
                   {in.xmax_mm ? F::kXmaxMm : F::kXmaxIn, "Xmax", in.xmax_mm ? in.xmax_mm : in.xmax_in},
                   {F::kRe, "Re", in.re_ohm},
                   {F::kPistonDiameter, "the piston diameter", in.piston_diameter_in}};
  for (const auto& p : kPositive) {
    if (p.value) {
      if (auto r = FromStatus(p.field, CheckPositiveValue(p.name, Single(*p.value)))) return r;
    }
  }
  d->DriverFromDatabase = false;
  d->Fs = Single(*in.fs_hz);
  if (in.vas_l) {
    d->VasLiters = Single(*in.vas_l);
    d->VasFt3 = d->VasLiters * kLitresToFt3;
  } else {
    d->VasFt3 = Single(*in.vas_ft3);
  }
  if (in.xmax_mm) {
    d->XmaxMm = Single(*in.xmax_mm);
    d->XmaxIn = d->XmaxMm * kMmToIn;
  } else {
    d->XmaxIn = Single(*in.xmax_in);
  }
  d->Qes = qes;
  d->Qms = qms;
  // Without a typed Qts the ideal alignment takes the one of Qes and Qms,
  // as for a loaded driver.
  d->Qts = in.qts ? Single(*in.qts) : QtsFromQesQms(d->Qes, d->Qms);
  d->Re = Single(in.re_ohm.value_or(5.5));
  d->PistonDiameterIn = Single(in.piston_diameter_in.value_or(9.5));
  d->PowerRating = Single(in.power_w.value_or(75));
  if (!in.manufacturer.empty()) d->DriverMaker = in.manufacturer;
  if (!in.model.empty()) d->DriverModel = in.model;
  d->DriverComment = in.comment;
  return std::nullopt;
}

// Order, box and equalizer: given values or the first-pass defaults, each in
// the range sonomain's prompts accept, then the design check, whose trial
// run leaves `d` simulated.
std::optional<Refusal> ChooseEnclosure(const EnclosureRequest& in, DesignState* d) {
  using F = DesignField;
  if (in.vb_ft3 && in.vb_l) return Refuse(F::kVbL, {"give the box volume once: ", {F::kVb, F::kVbL}});
  d->SystemOrder = in.order ? Single(*in.order) : d->DefaultOrder;
  const float order = d->SystemOrder;
  if (!IsDesignOrder(order)) {
    Refusal r{F::kOrder, {}};
    if (in.order) {
      r.pieces.emplace_back(F::kOrder);
    } else {
      r.pieces.emplace_back(InfoOf(F::kOrder).absent);
    }
    r.pieces.emplace_back(" " + NumberDigits(order) +
                          " is not one of the orders 2, 3, 3.5 (closed box), 4, 5, 6 (vented box)");
    return r;
  }
  if (in.eq_frequency_hz && !HasEqualizer(order)) {
    return Refuse(F::kEqFrequency, {F::kEqFrequency, ": order " + NumberDigits(order) +
                                                         " has no equalizer (orders 3, 3.5, 5 and 6 have one)"});
  }
  if (in.eq_damping && !(HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order))) {
    return Refuse(F::kEqDamping, {F::kEqDamping, ": order " + NumberDigits(order) +
                                                     " has no second-order equalizer (orders 3.5 and 6 have one)"});
  }
  if (in.vb_l) {
    d->Vb = Single(*in.vb_l) * kLitresToFt3;
    if (!(d->Vb >= 0 && d->Vb <= 20)) {
      return Refuse(F::kVbL, {F::kVbL, " " + NumberDigits(Single(*in.vb_l)) + " is outside 0 to " +
                                           NumberDigits(*InfoOf(F::kVbL).high) + " litres (20 ft^3)"});
    }
  } else {
    d->Vb = in.vb_ft3 ? Single(*in.vb_ft3) : d->DefaultVb;
    if (auto r = OutOfRange(F::kVb, in.vb_ft3.has_value(), d->Vb)) return r;
  }
  // sonomain's prompt takes 0 as its default; a box of 0 cannot be computed.
  if (auto r = FromStatus(in.vb_l ? F::kVbL : F::kVb, CheckPositiveValue("the box volume Vb", d->Vb))) return r;
  if (!IsClosedBox(order)) {
    d->Fb = in.fb_hz ? Single(*in.fb_hz) : (order == 6 ? d->DefaultFbOrder6 : d->DefaultFb);
    if (auto r = OutOfRange(F::kFb, in.fb_hz.has_value(), d->Fb)) return r;
  }
  if (HasEqualizer(order)) {
    if (!AsksEqualizerFrequencyOnly(order)) {
      d->EqDamping = in.eq_damping ? Single(*in.eq_damping) : d->DefaultEqDamping;
      if (auto r = OutOfRange(F::kEqDamping, in.eq_damping.has_value(), d->EqDamping)) return r;
    }
    d->EqFrequency = in.eq_frequency_hz ? Single(*in.eq_frequency_hz)
                                        : (order == 6 ? d->DefaultEqFrequencyOrder6 : d->DefaultEqFrequency);
    if (auto r = OutOfRange(F::kEqFrequency, in.eq_frequency_hz.has_value(), d->EqFrequency)) return r;
  }
  return FromStatus(F::kDesign, CheckBoxValuesAndSimulate(*d));
}

// A value of the request's enclosure that its kind does not use: refused,
// not silently left out. The design model's boxes pass over each other's
// values (a vent frequency with a closed order), as they always have.
std::optional<Refusal> StrayField(const EnclosureRequest& in, EnclosureKind kind) {
  constexpr KindSet kModelBoxes = Kinds(EnclosureKind::kClosed) | Kinds(EnclosureKind::kVented);
  const KindSet passed = (Kinds(kind) & kModelBoxes) ? kModelBoxes : Kinds(kind);
  DesignRequest probe;
  probe.enclosure = in;
  for (const FieldInfo& info : FieldTable()) {
    if (!info.slot || (info.kinds & passed) || std::string(info.id).rfind("design.", 0) != 0) continue;
    if (info.slot(probe)->has_value()) {
      return Refuse(info.field, {info.field, ": a " + std::string(KindName(kind)) + " box has none"});
    }
  }
  return std::nullopt;
}

// A volume in m^3 from one of its two fields (ft^3 or litres), refused when
// both or, `required`, neither are given; none when neither is.
std::optional<Refusal> Volume(DesignField ft3_field, const std::optional<double>& ft3, DesignField l_field,
                              const std::optional<double>& litres, const char* what, bool required,
                              std::optional<double>* m3) {
  if (ft3 && litres) return Refuse(l_field, {std::string("give ") + what + " once: ", {ft3_field, l_field}});
  if (!ft3 && !litres) {
    if (required) return Refuse(ft3_field, {"missing ", {ft3_field, l_field}, std::string(" (") + what + ")"});
    return std::nullopt;
  }
  if (auto r = OutOfRange(ft3 ? ft3_field : l_field, true, ft3 ? *ft3 : *litres)) return r;
  *m3 = ft3 ? *ft3 * kCubicMetresPerFt3 : *litres / 1000;
  return std::nullopt;
}

// A tuning of the enclosures beyond the design model's: 10 to 300 Hz.
std::optional<Refusal> Tuning(DesignField field, double hz) {
  if (hz >= 10 && hz <= 300) return std::nullopt;
  return Refuse(field, {field, " " + NumberDigits(hz) + " is outside 10 to 300 Hz"});
}

std::optional<Refusal> Missing(DesignField field, const char* what) {
  return Refuse(field, {"missing ", field, std::string(" (") + what + ")"});
}

// The radiators of the request and the box they tune.
std::optional<Refusal> ChooseRadiator(const EnclosureRequest& in, Enclosure* e) {
  using F = DesignField;
  // By Fs, Qms and Vas, or by Mmp, Cmp and Rmp; with Sd and Xmax either way.
  const bool mechanical = in.pr_mmp_g || in.pr_cmp_mm_per_n || in.pr_rmp_kg_s;
  if (mechanical && (in.pr_fs_hz || in.pr_qms || in.pr_vas_l)) {
    return Refuse(F::kPrMmpG, {"give the radiator by ", F::kPrFs, ", ", F::kPrQms, " and ", F::kPrVasL, " or by ",
                               F::kPrMmpG, ", ", F::kPrCmpMmN, " and ", F::kPrRmp, ", not both"});
  }
  const struct {
    DesignField field;
    const std::optional<double>& value;
    const char* what;
  } kNeeded[] = {{mechanical ? F::kPrMmpG : F::kPrFs, mechanical ? in.pr_mmp_g : in.pr_fs_hz,
                  mechanical ? "the radiator's moving mass, g" : "the radiator's Fs, Hz"},
                 {mechanical ? F::kPrCmpMmN : F::kPrQms, mechanical ? in.pr_cmp_mm_per_n : in.pr_qms,
                  mechanical ? "the radiator's compliance, mm/N" : "the radiator's Qms"},
                 {mechanical ? F::kPrRmp : F::kPrVasL, mechanical ? in.pr_rmp_kg_s : in.pr_vas_l,
                  mechanical ? "the radiator's mechanical resistance, kg/s" : "the radiator's Vas, litres"},
                 {F::kPrSdCm2, in.pr_sd_cm2, "the radiator's area Sd, cm^2"},
                 {F::kPrXmaxMm, in.pr_xmax_mm, "the radiator's one-way Xmax, mm"}};
  for (const auto& n : kNeeded) {
    if (!n.value) return Missing(n.field, n.what);
    if (auto r = OutOfRange(n.field, true, *n.value)) return r;
  }
  if (in.pr_added_mass_g && in.pr_fb_hz) {
    return Refuse(F::kPrFb, {"give the added mass or the tuning it gives, not both: ", {F::kPrAddedMassG, F::kPrFb}});
  }
  for (const auto& [field, value] : {std::pair{F::kPrAddedMassG, in.pr_added_mass_g}, {F::kPrCount, in.pr_count},
                                     {F::kPrFb, in.pr_fb_hz}}) {
    if (auto r = OutOfRange(field, value)) return r;
  }
  if (in.pr_count && *in.pr_count != std::floor(*in.pr_count)) {
    return Refuse(F::kPrCount, {F::kPrCount, " " + NumberDigits(*in.pr_count) + ": 1 or 2 radiators"});
  }
  PassiveRadiator& r = e->radiator;
  if (mechanical) {
    r.mms_kg = *in.pr_mmp_g / 1000;
    r.cms_m_per_n = *in.pr_cmp_mm_per_n / 1000;
    r.rms_kg_s = *in.pr_rmp_kg_s;
    r.sd_m2 = *in.pr_sd_cm2 * 1e-4;
    r.xmax_m = *in.pr_xmax_mm / 1000;
  } else {
    r = RadiatorFromDatasheet(*in.pr_fs_hz, *in.pr_qms, *in.pr_vas_l / 1000, *in.pr_sd_cm2 * 1e-4,
                              *in.pr_xmax_mm / 1000);
  }
  r.count = static_cast<int>(in.pr_count.value_or(1));
  r.added_mass_kg = in.pr_added_mass_g.value_or(0) / 1000;
  if (in.pr_fb_hz) {
    double mass = 0;
    if (Status s = AddedMassForTuning(r, e->vb_m3, *in.pr_fb_hz, &mass); !s.ok()) {
      return Refuse(F::kPrFb, {F::kPrFb, ": " + s.message()});
    }
    r.added_mass_kg = mass;
  }
  const double fb = RadiatorTuningHz(r, e->vb_m3);
  if (fb < 10 || fb > 300) {
    const DesignField field = in.pr_added_mass_g ? F::kPrAddedMassG : F::kPrFs;
    return Refuse(field, {"the radiator tunes the box to " + NumberDigits(std::round(fb * 100) / 100) + " Hz: " +
                              (fb < 10 ? "it is heavier than anything that reaches a tuning of 10 to 300 Hz"
                                       : "it is too light for a tuning of 10 to 300 Hz"),
                          " (", field, ")"});
  }
  return std::nullopt;
}

// The enclosures the design model does not have: their values checked, in
// double precision. `d` is the prepared driver.
std::optional<Refusal> ChooseAnalysisEnclosure(const EnclosureRequest& in, const DesignState& d, Enclosure* e) {
  using F = DesignField;
  const EnclosureKind kind = *in.kind;
  const std::string name = KindName(kind);
  for (const auto& [field, value] : {std::pair{F::kOrder, in.order}, {F::kEqFrequency, in.eq_frequency_hz},
                                     {F::kEqDamping, in.eq_damping}}) {
    if (value) return Refuse(field, {field, ": a " + name + " box has no order or equalizer"});
  }
  if (auto r = StrayField(in, kind)) return r;
  e->kind = kind;
  if (kind == EnclosureKind::kPassiveRadiator) {
    std::optional<double> vb;
    if (auto r = Volume(F::kVb, in.vb_ft3, F::kVbL, in.vb_l, "the box volume", false, &vb)) return r;
    e->vb_m3 = vb.value_or(d.DefaultVb * kCubicMetresPerFt3);
    if (!(e->vb_m3 > 0)) return Refuse(in.vb_l ? F::kVbL : F::kVb, {in.vb_l ? F::kVbL : F::kVb, ": must be above 0"});
    return ChooseRadiator(in, e);
  }
  std::optional<double> vr, vf;
  if (auto r = Volume(F::kVr, in.vr_ft3, F::kVrL, in.vr_l, "the rear chamber's volume", false, &vr)) return r;
  if (auto r = Volume(F::kVf, in.vf_ft3, F::kVfL, in.vf_l, "the front chamber's volume", false, &vf)) return r;
  if (kind == EnclosureKind::kBandpass6) {
    if (!vr) return Missing(F::kVr, "the rear chamber's volume, or --vr-l");
    if (!vf) return Missing(F::kVf, "the front chamber's volume, or --vf-l");
    if (!in.fr_hz) return Missing(F::kFr, "the rear chamber's vent, Hz");
    if (!in.ff_hz) return Missing(F::kFf, "the front chamber's vent, Hz");
    for (const auto& [field, hz] : {std::pair{F::kFr, *in.fr_hz}, {F::kFf, *in.ff_hz}}) {
      if (auto r = Tuning(field, hz)) return r;
    }
    e->vb_m3 = *vr;
    e->vf_m3 = *vf;
    e->fr_hz = *in.fr_hz;
    e->ff_hz = *in.ff_hz;
    return std::nullopt;
  }
  const bool designed = !vr && !vf && !in.fb_hz;
  if (!designed) {
    if (in.bp_ripple_db || in.bp_lower_hz) {
      const DesignField f = in.bp_ripple_db ? F::kBpRipple : F::kBpLower;
      return Refuse(f, {f, " designs the chambers and the tuning; leave out ", F::kVr, ", ", F::kVf, " and ", F::kFb});
    }
    if (!vr) return Missing(F::kVr, "the rear chamber's volume, or leave out --vf and --fb for a designed box");
    if (!vf) return Missing(F::kVf, "the front chamber's volume, or leave out --vr and --fb for a designed box");
    if (!in.fb_hz) return Missing(F::kFb, "the front chamber's vent, Hz, or leave out --vr and --vf");
    if (auto r = Tuning(F::kFb, *in.fb_hz)) return r;
    e->vb_m3 = *vr;
    e->vf_m3 = *vf;
    e->fb_hz = *in.fb_hz;
    return std::nullopt;
  }
  for (const auto& [field, value] : {std::pair{F::kBpRipple, in.bp_ripple_db}, {F::kBpLower, in.bp_lower_hz}}) {
    if (auto r = OutOfRange(field, value)) return r;
  }
  Bandpass4Design bp;
  if (Status s = DesignBandpass4(d.Fs, d.Qts, d.VasFt3 * kCubicMetresPerFt3, in.bp_ripple_db.value_or(0),
                                 in.bp_lower_hz, &bp);
      !s.ok()) {
    const DesignField f = in.bp_ripple_db && !s.message().starts_with("a lower") ? F::kBpRipple : F::kBpLower;
    return Refuse(f, {f, ": " + s.message()});
  }
  if (auto r = Tuning(F::kFb, bp.fb_hz)) return r;
  e->vb_m3 = bp.vr_m3;
  e->vf_m3 = bp.vf_m3;
  e->fb_hz = bp.fb_hz;
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> CheckAnalysisRequest(const DesignRequest& request) {
  using F = DesignField;
  const AnalysisRequest& a = request.analysis;
  const DriveRequest& dr = request.drive;
  if (a.vent_diameter_in && a.vent_diameter_cm) {
    return Refuse(F::kVentDiameterCm, {"give the vent diameter once: ", {F::kVentDiameterIn, F::kVentDiameterCm}});
  }
  if ((a.vent_diameter_in || a.vent_diameter_cm) && !a.input_power_w) {
    return Refuse(F::kInputPower, {a.vent_diameter_in ? F::kVentDiameterIn : F::kVentDiameterCm, " needs ",
                                   F::kInputPower, " W (the vent speed is at that power)"});
  }
  const struct {
    DesignField field;
    const std::optional<double>& value;
  } kValues[] = {{F::kInputPower, a.input_power_w},   {F::kVentDiameterIn, a.vent_diameter_in},
                 {F::kVentDiameterCm, a.vent_diameter_cm}, {F::kLe, a.le_mh},
                 {F::kLeL2, a.le_l2_mh},              {F::kLeR2, a.le_r2_ohm},
                 {F::kLeK, a.le_k},                   {F::kLeN, a.le_n},
                 {F::kLeakageQ, a.leakage_q},         {F::kAbsorptionQ, a.absorption_q},
                 {F::kVentLossQ, a.vent_loss_q},      {F::kRg, dr.rg_ohm},
                 {F::kHighpassHz, dr.highpass_hz},    {F::kHighpassQ, dr.highpass_q},
                 {F::kLinkwitzF0, dr.linkwitz_f0_hz}, {F::kLinkwitzQ0, dr.linkwitz_q0},
                 {F::kLinkwitzFp, dr.linkwitz_fp_hz}, {F::kLinkwitzQp, dr.linkwitz_qp},
                 {F::kLinkwitzC2, dr.linkwitz_c2_uf}, {F::kSampleRate, dr.sample_rate_hz}};
  for (const auto& v : kValues) {
    if (auto r = OutOfRange(v.field, v.value)) return r;
  }
  if ((a.le_l2_mh || a.le_r2_ohm) && (a.le_k || a.le_n)) {
    return Refuse(F::kLeK, {"give the voice coil's losses one way: ", F::kLeL2, " and ", F::kLeR2,
                            " (a lossy inductance) or ", F::kLeK, " and ", F::kLeN, " (a semi-inductance)"});
  }
  const struct {
    DesignField field, partner;
    bool given, partner_given;
  } kPairs[] = {{F::kLeL2, F::kLeR2, a.le_l2_mh.has_value(), a.le_r2_ohm.has_value()},
                {F::kLeR2, F::kLeL2, a.le_r2_ohm.has_value(), a.le_l2_mh.has_value()},
                {F::kLeK, F::kLeN, a.le_k.has_value(), a.le_n.has_value()},
                {F::kLeN, F::kLeK, a.le_n.has_value(), a.le_k.has_value()}};
  for (const auto& p : kPairs) {
    if (p.given && !p.partner_given) return Refuse(p.partner, {p.field, " needs ", p.partner});
  }
  if (dr.highpass_q && !dr.highpass_hz) return Refuse(F::kHighpassQ, {F::kHighpassQ, " needs ", F::kHighpassHz});
  const std::optional<double>* linkwitz[] = {&dr.linkwitz_f0_hz, &dr.linkwitz_q0, &dr.linkwitz_fp_hz,
                                             &dr.linkwitz_qp};
  const DesignField linkwitz_fields[] = {F::kLinkwitzF0, F::kLinkwitzQ0, F::kLinkwitzFp, F::kLinkwitzQp};
  int given = 0;
  for (const auto* v : linkwitz) given += v->has_value();
  if (given > 0 && given < 4) {
    for (int i = 0; i < 4; ++i) {
      if (linkwitz[i]->has_value()) continue;
      return Refuse(linkwitz_fields[i], {linkwitz_fields[i], " is missing: the Linkwitz transform needs F0, Q0, Fp and Qp"});
    }
  }
  if (given == 0 && (dr.linkwitz_c2_uf || dr.sample_rate_hz)) {
    const DesignField f = dr.linkwitz_c2_uf ? F::kLinkwitzC2 : F::kSampleRate;
    return Refuse(f, {f, " needs ", F::kLinkwitzF0});
  }
  if (given == 4) {
    std::string why;
    const LinkwitzTransform t{*dr.linkwitz_f0_hz, *dr.linkwitz_q0, *dr.linkwitz_fp_hz, *dr.linkwitz_qp};
    if (!LinkwitzCircuit(t, 1e-7, &why)) return Refuse(F::kLinkwitzF0, why);
  }
  return std::nullopt;
}

namespace {

AnalysisOptions OptionsOf(const AnalysisRequest& a, const DriveRequest& dr, bool closed) {
  AnalysisOptions o;
  o.grid = a.grid;
  o.input_power_w = a.input_power_w;
  if (a.vent_diameter_in) o.vent_diameter_m = *a.vent_diameter_in * kMetresPerIn;
  if (a.vent_diameter_cm) o.vent_diameter_m = *a.vent_diameter_cm / 100;
  if (closed && a.vent_only_where_vented) o.vent_diameter_m.reset();
  o.le_mh = a.le_mh.value_or(0);
  o.coil = {a.le_l2_mh.value_or(0), a.le_r2_ohm.value_or(0), a.le_k.value_or(0), a.le_n.value_or(0)};
  o.leakage_q = a.leakage_q;
  o.absorption_q = a.absorption_q;
  if (!closed) o.vent_loss_q = a.vent_loss_q;
  o.vent_ends = a.vent_ends;
  o.rg_ohm = dr.rg_ohm.value_or(0);
  if (dr.highpass_hz) o.highpass = HighPass{*dr.highpass_hz, dr.highpass_q.value_or(0.707)};
  if (dr.linkwitz_f0_hz) {
    o.linkwitz = LinkwitzTransform{*dr.linkwitz_f0_hz, *dr.linkwitz_q0, *dr.linkwitz_fp_hz, *dr.linkwitz_qp};
  }
  if (dr.linkwitz_c2_uf) o.linkwitz_c2_f = *dr.linkwitz_c2_uf * 1e-6;
  if (dr.sample_rate_hz) o.sample_rate_hz = *dr.sample_rate_hz;
  return o;
}

}  // namespace

bool DriverRequest::Typed() const {
  return fs_hz || vas_ft3 || vas_l || qes || qms || qts || re_ohm || xmax_in || xmax_mm || piston_diameter_in ||
         power_w;
}

EnclosureKind EnclosureOfOrder(float order) {
  return IsClosedBox(order) ? EnclosureKind::kClosed : EnclosureKind::kVented;
}

std::optional<Refusal> PrepareDriver(const DriverRequest& in, DesignState* d) {
  using F = DesignField;
  const bool by_record = in.record || in.model_number;
  if (by_record && in.Typed()) {
    return Refuse(F::kRecord, {"give the driver by ", {F::kRecord, F::kModelNumber}, ", or by its parameters, not both"});
  }
  if (in.record && in.model_number) {
    return Refuse(F::kModelNumber, {"give the driver by ", F::kRecord, " or by ", F::kModelNumber, ", not both"});
  }
  if (in.count == 1 && (in.mounting || in.wiring)) {
    return Refuse(F::kDriverCount, {F::kMounting, " and ", F::kWiring, " need ", F::kDriverCount, " 2"});
  }
  if (auto r = by_record ? LoadRecord(in, d) : TypedDriver(in, d)) return r;

  d->DriverCount = static_cast<float>(in.count);
  d->DualWiring = kWiringParallel;
  if (in.count == 2) {
    d->DualConfig = static_cast<float>(in.mounting.value_or(Mounting::kStandard));
    d->DualWiring = static_cast<float>(in.wiring.value_or(Wiring::kParallel));
    ApplyDualDrivers(*d);
  }
  if (auto r = FromStatus(F::kDriver, CheckIdealAlignment(*d))) return r;
  d->AlignmentLoaded = false;
  ApplyIdealAlignment(*d, ComputeIdealAlignment(d->Fs, d->Qts, d->VasFt3));
  const bool q_unknown = !d->DriverFromDatabase && d->Qes == 0 && d->Qms == 0;
  if (auto r = FromStatus(F::kDriver, CompleteQValuesForDesign(*d, q_unknown))) return r;
  ComputeDerivedDriver(*d);
  return FromStatus(F::kDriver, CheckDriverValues(*d));
}

namespace {

// A design of an enclosure the design model does not have: the analysis
// alone, on the prepared driver in out->d.
std::optional<Refusal> MakeAnalysisDesign(const DesignRequest& request, Design* out) {
  const AnalysisRequest& a = request.analysis;
  DesignState& d = out->d;
  Enclosure e;
  if (auto r = ChooseAnalysisEnclosure(request.enclosure, d, &e)) return r;
  out->kind = e.kind;
  out->enclosure = e;
  if (a.vent_loss_q && !HasVent(e.kind) && !a.vent_only_where_vented) {
    return Refuse(DesignField::kVentLossQ, {DesignField::kVentLossQ, ": a passive-radiator box has no vent to lose in"});
  }
  // The driver as the analysis takes it, through the closed box of its
  // chamber, which the enclosure then replaces.
  d.SystemOrder = 2;
  d.Vb = static_cast<float>(e.vb_m3 / kCubicMetresPerFt3);
  AnalysisInput in;
  if (Status s = AnalysisInputFromDesign(d, &in); !s.ok()) return Refuse(DesignField::kDriver, s.message());
  in.enclosure = e;
  in.default_leakage_q = 7;
  out->analysed = true;
  DesignField field = DesignField::kAnalysis;
  if (Status s = Analyze(in, OptionsOf(a, request.drive, !HasVent(e.kind)), &out->analysis, &field); !s.ok()) {
    if (field == DesignField::kVentDiameterIn && a.vent_diameter_cm) field = DesignField::kVentDiameterCm;
    return Refuse(field, s.message());
  }
  // Not the design model's values: its rows are the analysis's.
  out->analysis.model_values = false;
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> MakeDesignOn(const DesignState& driver, const DesignRequest& request, Design* out) {
  const AnalysisRequest& a = request.analysis;
  if (a.wanted) {
    if (auto r = CheckAnalysisRequest(request)) return r;
  }
  out->d = driver;
  DesignState& d = out->d;
  const std::optional<EnclosureKind> kind = request.enclosure.kind;
  if (kind && *kind != EnclosureKind::kClosed && *kind != EnclosureKind::kVented) {
    return MakeAnalysisDesign(request, out);
  }
  if (auto r = ChooseEnclosure(request.enclosure, &d)) return r;
  out->kind = EnclosureOfOrder(d.SystemOrder);
  out->enclosure.reset();
  if (kind && *kind != out->kind) {
    return Refuse(DesignField::kBox, {DesignField::kBox, " " + std::string(KindName(*kind)) + " disagrees with ",
                                      DesignField::kOrder, " " + NumberDigits(d.SystemOrder)});
  }
  if (auto r = StrayField(request.enclosure, out->kind)) return r;
  if (a.vent_loss_q && out->kind == EnclosureKind::kClosed && !a.vent_only_where_vented) {
    return Refuse(DesignField::kVentLossQ, {DesignField::kVentLossQ, ": a closed box has no vent to lose in"});
  }
  ScanPlotFigures(d);
  out->analysed = a.wanted;
  if (!a.wanted) return std::nullopt;
  DesignField field = DesignField::kAnalysis;
  if (Status s = AnalyzeDesign(d, OptionsOf(a, request.drive, out->kind == EnclosureKind::kClosed), &out->analysis, &field);
      !s.ok()) {
    if (field == DesignField::kVentDiameterIn && a.vent_diameter_cm) field = DesignField::kVentDiameterCm;
    return Refuse(field, s.message());
  }
  return std::nullopt;
}

std::optional<Refusal> MakeDesign(const DesignRequest& request, Design* out) {
  DesignState driver;
  if (auto r = PrepareDriver(request.driver, &driver)) return r;
  return MakeDesignOn(driver, request, out);
}

}  // namespace sono
