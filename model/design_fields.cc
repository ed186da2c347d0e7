#include "model/design_fields.h"

#include <cassert>

#include "model/design_request.h"

namespace sono {

namespace {

using K = EnclosureKind;
// The design model's own boxes, the boxes of one chamber, those with a vent.
constexpr KindSet kModelBoxes = Kinds(K::kClosed) | Kinds(K::kVented);
constexpr KindSet kOneChamber = kModelBoxes | Kinds(K::kPassiveRadiator);
constexpr KindSet kVentedOnly = Kinds(K::kVented) | Kinds(K::kBandpass4) | Kinds(K::kBandpass6);
constexpr KindSet kOneVent = Kinds(K::kVented) | Kinds(K::kBandpass4);
constexpr KindSet kRadiator = Kinds(K::kPassiveRadiator);
constexpr KindSet kBandpass = Kinds(K::kBandpass4) | Kinds(K::kBandpass6);

using Slot = std::optional<double>* (*)(DesignRequest&);

// One row: the id, sonosim's option, sonoweb's JSON path, the type and unit.
FieldInfo Row(DesignField f, const char* id, const char* sonosim, const char* sonoweb, FieldType type, const char* unit) {
  FieldInfo info{};
  info.field = f;
  info.id = id;
  info.sonosim = sonosim;
  info.sonoweb = sonoweb;
  info.type = type;
  info.unit = unit;
  return info;
}

// A number's row with its range and member.
FieldInfo Number(DesignField f, const char* id, const char* sonosim, const char* sonoweb, const char* unit,
                 std::optional<double> low, std::optional<double> high, bool low_open, const char* absent,
                 bool single, Slot slot, KindSet kinds = kAllKinds) {
  FieldInfo info = Row(f, id, sonosim, sonoweb, FieldType::kNumber, unit);
  info.low = low;
  info.high = high;
  info.low_open = low_open;
  info.absent = absent;
  info.single = single;
  info.slot = slot;
  info.kinds = kinds;
  return info;
}

constexpr bool kOpen = true, kClosed = false;
constexpr bool kSingle = true, kDouble = false;
constexpr std::nullopt_t kNoBound = std::nullopt;

std::vector<FieldInfo> MakeTable() {
  using F = DesignField;
  std::vector<FieldInfo> t = {
      Row(F::kDriver, "driver", "", "driver", FieldType::kGroup, ""),
      Row(F::kDesign, "design", "", "design", FieldType::kGroup, ""),
      Row(F::kAnalysis, "analysis", "", "analysis", FieldType::kGroup, ""),
      Row(F::kRecord, "driver.record", "--record", "driver.record", FieldType::kWhole, ""),
      Row(F::kModelNumber, "driver.model_number", "--model", "", FieldType::kText, ""),
      Number(F::kFs, "driver.fs", "--fs", "driver.fs_hz", "Hz", 0, kNoBound, kOpen, "", kSingle,
             [](DesignRequest& r) { return &r.driver.fs_hz; }),
      Number(F::kVasFt3, "driver.vas", "--vas-ft3", "driver.vas_ft3", "ft^3", 0, kNoBound, kOpen, "", kSingle,
             [](DesignRequest& r) { return &r.driver.vas_ft3; }),
      Number(F::kVasL, "driver.vas_l", "--vas-l", "driver.vas_l", "litres", 0, kNoBound, kOpen, "", kSingle,
             [](DesignRequest& r) { return &r.driver.vas_l; }),
      Number(F::kQts, "driver.qts", "--qts", "driver.qts", "", 0, kNoBound, kOpen, "Qts of Qes and Qms", kSingle,
             [](DesignRequest& r) { return &r.driver.qts; }),
      Number(F::kQes, "driver.qes", "--qes", "driver.qes", "", 0, kNoBound, kClosed,
             "Qes of Qts with a Qms of 4", kSingle, [](DesignRequest& r) { return &r.driver.qes; }),
      Number(F::kQms, "driver.qms", "--qms", "driver.qms", "", 0, kNoBound, kClosed, "unknown", kSingle,
             [](DesignRequest& r) { return &r.driver.qms; }),
      Number(F::kRe, "driver.re", "--re", "driver.re_ohm", "ohm", 0, kNoBound, kOpen, "5.5 ohm", kSingle,
             [](DesignRequest& r) { return &r.driver.re_ohm; }),
      Number(F::kXmaxIn, "driver.xmax", "--xmax-in", "driver.xmax_in", "in", 0, kNoBound, kOpen, "", kSingle,
             [](DesignRequest& r) { return &r.driver.xmax_in; }),
      Number(F::kXmaxMm, "driver.xmax_mm", "--xmax-mm", "driver.xmax_mm", "mm", 0, kNoBound, kOpen, "", kSingle,
             [](DesignRequest& r) { return &r.driver.xmax_mm; }),
      Number(F::kPistonDiameter, "driver.piston_diameter", "--piston-diameter-in", "driver.piston_diameter_in", "in",
             0, kNoBound, kOpen, "9.5 in", kSingle, [](DesignRequest& r) { return &r.driver.piston_diameter_in; }),
      Number(F::kPower, "driver.power", "--power", "driver.power_w", "W", 0, kNoBound, kOpen, "75 W", kSingle,
             [](DesignRequest& r) { return &r.driver.power_w; }),
      Row(F::kDriverCount, "driver.count", "--drivers", "driver.drivers", FieldType::kWhole, ""),
      Row(F::kMounting, "driver.mounting", "--mounting", "driver.mounting", FieldType::kChoice, ""),
      Row(F::kWiring, "driver.wiring", "--wiring", "driver.wiring", FieldType::kChoice, ""),
      Number(F::kOrder, "design.order", "--order", "design.order", "", 2, 6, kClosed, "the suggested order", kSingle,
             [](DesignRequest& r) { return &r.enclosure.order; }, kModelBoxes),
      Number(F::kVb, "design.vb", "--vb", "design.vb_ft3", "ft^3", 0, 20, kClosed, "the ideal box volume", kSingle,
             [](DesignRequest& r) { return &r.enclosure.vb_ft3; }, kOneChamber),
      // Shown to the litre; the check is on the volume in ft^3.
      Number(F::kVbL, "design.vb_l", "--vb-l", "design.vb_l", "litres", 0, 566, kClosed, "", kSingle,
             [](DesignRequest& r) { return &r.enclosure.vb_l; }, kOneChamber),
      // A bandpass's tuning goes to 300 Hz (checked with its chambers).
      Number(F::kFb, "design.fb", "--fb", "design.fb_hz", "Hz", 10, 150, kClosed, "the default vent frequency",
             kSingle, [](DesignRequest& r) { return &r.enclosure.fb_hz; }, kOneVent),
      Number(F::kEqFrequency, "design.eq_frequency", "--eq-frequency", "design.eq_frequency_hz", "Hz", 5, 200, kClosed,
             "the default equalizer frequency", kSingle, [](DesignRequest& r) { return &r.enclosure.eq_frequency_hz; },
             kModelBoxes),
      Number(F::kEqDamping, "design.eq_damping", "--eq-damping", "design.eq_damping", "", 0.1, 1.8, kClosed,
             "the default equalizer D", kSingle, [](DesignRequest& r) { return &r.enclosure.eq_damping; },
             kModelBoxes),
      Row(F::kBox, "design.box", "--box", "design.box", FieldType::kChoice, ""),
      Number(F::kVr, "design.vr", "--vr", "design.vr_ft3", "ft^3", 0, 20, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.vr_ft3; }, kBandpass),
      Number(F::kVrL, "design.vr_l", "--vr-l", "design.vr_l", "litres", 0, 566, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.vr_l; }, kBandpass),
      Number(F::kVf, "design.vf", "--vf", "design.vf_ft3", "ft^3", 0, 20, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.vf_ft3; }, kBandpass),
      Number(F::kVfL, "design.vf_l", "--vf-l", "design.vf_l", "litres", 0, 566, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.vf_l; }, kBandpass),
      Number(F::kFr, "design.fr", "--fr", "design.fr_hz", "Hz", 10, 300, kClosed, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.fr_hz; }, Kinds(K::kBandpass6)),
      Number(F::kFf, "design.ff", "--ff", "design.ff_hz", "Hz", 10, 300, kClosed, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.ff_hz; }, Kinds(K::kBandpass6)),
      Number(F::kPrFs, "design.pr_fs", "--pr-fs", "design.pr_fs_hz", "Hz", 0, kNoBound, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.pr_fs_hz; }, kRadiator),
      Number(F::kPrQms, "design.pr_qms", "--pr-qms", "design.pr_qms", "", 0, kNoBound, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.pr_qms; }, kRadiator),
      Number(F::kPrVasL, "design.pr_vas_l", "--pr-vas-l", "design.pr_vas_l", "litres", 0, kNoBound, kOpen, "",
             kDouble, [](DesignRequest& r) { return &r.enclosure.pr_vas_l; }, kRadiator),
      Number(F::kPrSdCm2, "design.pr_sd_cm2", "--pr-sd-cm2", "design.pr_sd_cm2", "cm^2", 0, kNoBound, kOpen, "",
             kDouble, [](DesignRequest& r) { return &r.enclosure.pr_sd_cm2; }, kRadiator),
      Number(F::kPrXmaxMm, "design.pr_xmax_mm", "--pr-xmax-mm", "design.pr_xmax_mm", "mm", 0, kNoBound, kOpen, "",
             kDouble, [](DesignRequest& r) { return &r.enclosure.pr_xmax_mm; }, kRadiator),
      Number(F::kPrMmpG, "design.pr_mmp_g", "--pr-mmp-g", "design.pr_mmp_g", "g", 0, kNoBound, kOpen, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.pr_mmp_g; }, kRadiator),
      Number(F::kPrCmpMmN, "design.pr_cmp_mm_n", "--pr-cmp-mm-n", "design.pr_cmp_mm_per_n", "mm/N", 0, kNoBound,
             kOpen, "", kDouble, [](DesignRequest& r) { return &r.enclosure.pr_cmp_mm_per_n; }, kRadiator),
      Number(F::kPrRmp, "design.pr_rmp", "--pr-rmp", "design.pr_rmp_kg_s", "kg/s", 0, kNoBound, kClosed, "", kDouble,
             [](DesignRequest& r) { return &r.enclosure.pr_rmp_kg_s; }, kRadiator),
      Number(F::kPrAddedMassG, "design.pr_added_mass_g", "--pr-added-mass-g", "design.pr_added_mass_g", "g", 0,
             kNoBound, kClosed, "0 g", kDouble, [](DesignRequest& r) { return &r.enclosure.pr_added_mass_g; },
             kRadiator),
      Number(F::kPrCount, "design.pr_count", "--pr-count", "design.pr_count", "", 1, 2, kClosed, "1", kDouble,
             [](DesignRequest& r) { return &r.enclosure.pr_count; }, kRadiator),
      Number(F::kPrFb, "design.pr_fb", "--pr-fb", "design.pr_fb_hz", "Hz", 10, 300, kClosed,
             "the tuning of the added mass", kDouble, [](DesignRequest& r) { return &r.enclosure.pr_fb_hz; },
             kRadiator),
      Number(F::kBpRipple, "design.bp_ripple", "--bp-ripple", "design.bp_ripple_db", "dB", 0, 1.25, kClosed, "0 dB",
             kDouble, [](DesignRequest& r) { return &r.enclosure.bp_ripple_db; }, Kinds(K::kBandpass4)),
      Number(F::kBpLower, "design.bp_lower", "--bp-lower", "design.bp_lower_hz", "Hz", 0, kNoBound, kOpen, "Fs",
             kDouble, [](DesignRequest& r) { return &r.enclosure.bp_lower_hz; }, Kinds(K::kBandpass4)),
      Number(F::kInputPower, "analysis.input_power", "--input-power", "analysis.input_power_w", "W", 0, kNoBound,
             kOpen, "no SPL, excursion or vent speed at a power", kDouble,
             [](DesignRequest& r) { return &r.analysis.input_power_w; }),
      Number(F::kVentDiameterIn, "analysis.vent_diameter", "--vent-diameter-in", "analysis.vent_diameter_in", "in", 0,
             kNoBound, kOpen, "no vent air speed", kDouble,
             [](DesignRequest& r) { return &r.analysis.vent_diameter_in; }, kVentedOnly),
      Number(F::kVentDiameterCm, "analysis.vent_diameter_cm", "--vent-diameter-cm", "analysis.vent_diameter_cm", "cm",
             0, kNoBound, kOpen, "no vent air speed", kDouble,
             [](DesignRequest& r) { return &r.analysis.vent_diameter_cm; }, kVentedOnly),
      Number(F::kLe, "analysis.le", "--le-mh", "analysis.le_mh", "mH", 0, kNoBound, kClosed, "0 mH", kDouble,
             [](DesignRequest& r) { return &r.analysis.le_mh; }),
      // The coil's losses in series with Le, one form or the other.
      Number(F::kLeL2, "analysis.le_l2", "--le-l2-mh", "analysis.le_l2_mh", "mH", 0, kNoBound, kOpen,
             "no lossy inductance", kDouble, [](DesignRequest& r) { return &r.analysis.le_l2_mh; }),
      Number(F::kLeR2, "analysis.le_r2", "--le-r2-ohm", "analysis.le_r2_ohm", "ohm", 0, kNoBound, kOpen,
             "no lossy inductance", kDouble, [](DesignRequest& r) { return &r.analysis.le_r2_ohm; }),
      Number(F::kLeK, "analysis.le_k", "--le-k", "analysis.le_k", "ohm s^n", 0, kNoBound, kOpen,
             "no semi-inductance", kDouble, [](DesignRequest& r) { return &r.analysis.le_k; }),
      Number(F::kLeN, "analysis.le_n", "--le-n", "analysis.le_n", "", 0, 1, kOpen, "no semi-inductance", kDouble,
             [](DesignRequest& r) { return &r.analysis.le_n; }),
      Number(F::kLeakageQ, "analysis.leakage_q", "--leakage-q", "analysis.leakage_q", "", 0, kNoBound, kOpen,
             "7 for a vented box, none for a closed one", kDouble,
             [](DesignRequest& r) { return &r.analysis.leakage_q; }),
      Number(F::kAbsorptionQ, "analysis.absorption_q", "--qa", "analysis.absorption_q", "", 0, kNoBound, kOpen,
             "no absorption loss", kDouble, [](DesignRequest& r) { return &r.analysis.absorption_q; }),
      Number(F::kVentLossQ, "analysis.vent_loss_q", "--qp", "analysis.vent_loss_q", "", 0, kNoBound, kOpen,
             "no vent loss", kDouble, [](DesignRequest& r) { return &r.analysis.vent_loss_q; }, kVentedOnly),
      Row(F::kVentEnds, "analysis.vent_ends", "--vent-ends", "analysis.vent_ends", FieldType::kChoice, ""),
      Row(F::kXmaxPeak, "analysis.xmax_peak", "--xmax-peak", "analysis.xmax_peak", FieldType::kFlag, ""),
      Row(F::kGrid, "analysis.grid", "--frequencies", "analysis.grid", FieldType::kGroup, "Hz"),
      Row(F::kDrive, "drive", "", "drive", FieldType::kGroup, ""),
      Number(F::kRg, "drive.rg", "--rg", "drive.rg_ohm", "ohm", 0, kNoBound, kClosed, "0 ohm", kDouble,
             [](DesignRequest& r) { return &r.drive.rg_ohm; }),
      Number(F::kHighpassHz, "drive.highpass", "--highpass", "drive.highpass_hz", "Hz", 0, kNoBound, kOpen,
             "no high-pass", kDouble, [](DesignRequest& r) { return &r.drive.highpass_hz; }),
      Number(F::kHighpassQ, "drive.highpass_q", "--highpass", "drive.highpass_q", "", 0, kNoBound, kOpen,
             "0.707 (Butterworth)", kDouble, [](DesignRequest& r) { return &r.drive.highpass_q; }),
      Number(F::kLinkwitzF0, "drive.linkwitz_f0", "--linkwitz", "drive.linkwitz_f0_hz", "Hz", 0, kNoBound, kOpen,
             "no Linkwitz transform", kDouble, [](DesignRequest& r) { return &r.drive.linkwitz_f0_hz; }),
      Number(F::kLinkwitzQ0, "drive.linkwitz_q0", "--linkwitz", "drive.linkwitz_q0", "", 0, kNoBound, kOpen,
             "no Linkwitz transform", kDouble, [](DesignRequest& r) { return &r.drive.linkwitz_q0; }),
      Number(F::kLinkwitzFp, "drive.linkwitz_fp", "--linkwitz", "drive.linkwitz_fp_hz", "Hz", 0, kNoBound, kOpen,
             "no Linkwitz transform", kDouble, [](DesignRequest& r) { return &r.drive.linkwitz_fp_hz; }),
      Number(F::kLinkwitzQp, "drive.linkwitz_qp", "--linkwitz", "drive.linkwitz_qp", "", 0, kNoBound, kOpen,
             "no Linkwitz transform", kDouble, [](DesignRequest& r) { return &r.drive.linkwitz_qp; }),
      Number(F::kLinkwitzC2, "drive.linkwitz_c2", "--linkwitz-c2", "drive.linkwitz_c2_uf", "uF", 0, kNoBound, kOpen,
             "0.1 uF", kDouble, [](DesignRequest& r) { return &r.drive.linkwitz_c2_uf; }),
      Number(F::kSampleRate, "drive.sample_rate", "--sample-rate", "drive.sample_rate_hz", "Hz", 0, kNoBound, kOpen,
             "48000 Hz", kDouble, [](DesignRequest& r) { return &r.drive.sample_rate_hz; }),
  };
  // Choices are named in the order of their enumerations.
  for (FieldInfo& info : t) {
    switch (info.field) {
      case F::kRecord:
        info.low = 1;
        info.high = 32767;
        break;
      case F::kDriverCount:
        info.low = 1;
        info.high = 2;
        info.absent = "1";
        break;
      case F::kMounting:
        info.choices = "standard|push-pull|isobaric";
        info.absent = "standard";
        break;
      case F::kWiring:
        info.choices = "parallel|series";
        info.absent = "parallel";
        break;
      case F::kOrder: info.choices = "2|3|3.5|4|5|6"; break;
      case F::kBox:
        info.choices = "closed|vented|passive-radiator|bandpass4|bandpass6";
        info.absent = "the order's";
        break;
      case F::kXmaxPeak: info.absent = "the design model's limits (Xmax as rms, a pair as one piston)"; break;
      case F::kVentEnds:
        info.choices = "one-each|flanged|free";
        info.absent = "one-each";
        info.kinds = kVentedOnly;
        break;
      default: break;
    }
  }
  return t;
}

}  // namespace

const char* KindName(EnclosureKind kind) {
  switch (kind) {
    case EnclosureKind::kClosed: return "closed";
    case EnclosureKind::kVented: return "vented";
    case EnclosureKind::kPassiveRadiator: return "passive-radiator";
    case EnclosureKind::kBandpass4: return "bandpass4";
    case EnclosureKind::kBandpass6: return "bandpass6";
  }
  return "";
}

std::span<const FieldInfo> FieldTable() {
  static const std::vector<FieldInfo> kTable = MakeTable();
  return kTable;
}

const FieldInfo& InfoOf(DesignField field) {
  for (const FieldInfo& info : FieldTable()) {
    if (info.field == field) return info;
  }
  // Only the request as a whole has no row.
  static const FieldInfo kWhole = Row(DesignField::kNone, "", "", "", FieldType::kGroup, "");
  assert(field == DesignField::kNone);
  return kWhole;
}

std::string FieldName(DesignField field, Face face) {
  const FieldInfo& info = InfoOf(field);
  const char* name = face == Face::kSonosim ? info.sonosim : info.sonoweb;
  return *name ? name : info.id;
}

std::string Refusal::Text(Face face) const {
  std::string out;
  for (const RefusalPiece& piece : pieces) {
    out += piece.text;
    std::vector<std::string> names;
    for (DesignField f : piece.fields) {
      const FieldInfo& info = InfoOf(f);
      if (*(face == Face::kSonosim ? info.sonosim : info.sonoweb)) names.push_back(FieldName(f, face));
    }
    if (names.empty() && !piece.fields.empty()) names.push_back(FieldName(piece.fields.front(), face));
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : " or ") + names[i];
  }
  return out;
}

Refusal Refuse(DesignField field, std::initializer_list<RefusalPiece> pieces) { return Refusal{field, pieces}; }

Refusal Refuse(DesignField field, std::string text) { return Refusal{field, {RefusalPiece(std::move(text))}}; }

}  // namespace sono
