#include "model/rank_request.h"

#include <algorithm>
#include <cmath>

#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

using O = RankOption;

using V = RankValue;
using F = DesignField;
using In = RankInput;

constexpr RankOptionInfo kOptions[] = {
    {O::kMaxVb, "--max-vb", "max_vb_ft3", V::kVolume, &In::max_vb_ft3},
    {O::kMaxVbL, "--max-vb-l", "max_vb_l", V::kVolume, &In::max_vb_l},
    {O::kVb, "--vb", "vb_ft3", V::kDesign, &In::vb_ft3, nullptr, nullptr, F::kVb},
    {O::kVbL, "--vb-l", "vb_l", V::kDesign, &In::vb_l, nullptr, nullptr, F::kVbL},
    {O::kBoxes, "--boxes", "boxes", V::kList, nullptr, nullptr, &In::boxes},
    {O::kF3Max, "--f3-max", "f3_max_hz", V::kPositive, &In::f3_max_hz},
    {O::kSplDb, "--spl-db", "spl_db", V::kNumber, &In::spl_db},
    {O::kAtHz, "--at-hz", "at_hz", V::kPositive, &In::at_hz},
    {O::kBy, "--by", "by", V::kText, nullptr, &In::by},
    {O::kFind, "--find", "find", V::kText, nullptr, &In::find},
    {O::kInputPower, "--input-power", "input_power_w", V::kDesign, &In::input_power_w, nullptr, nullptr,
     F::kInputPower},
    {O::kVentDiameterIn, "--vent-diameter-in", "vent_diameter_in", V::kDesign, &In::vent_diameter_in, nullptr,
     nullptr, F::kVentDiameterIn},
    {O::kVentDiameterCm, "--vent-diameter-cm", "vent_diameter_cm", V::kDesign, &In::vent_diameter_cm, nullptr,
     nullptr, F::kVentDiameterCm},
    {O::kDrivers, "--drivers", "driver.drivers", V::kDesign, nullptr, nullptr, nullptr, F::kDriverCount},
    {O::kMounting, "--mounting", "driver.mounting", V::kDesign, nullptr, nullptr, nullptr, F::kMounting},
    {O::kWiring, "--wiring", "driver.wiring", V::kDesign, nullptr, nullptr, nullptr, F::kWiring},
};

// The face's name of an option.
class Words {
 public:
  explicit Words(Face face) : face_(face) {}
  std::string operator()(RankOption o) const { return RankOptionName(o, face_); }

 private:
  Face face_;
};

bool HasRadiator(const EnclosureRequest& r) {
  for (const RadiatorField& f : kRadiatorFields) {
    if (r.*f.value) return true;
  }
  return false;
}

bool Positive(const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v > 0); }

}  // namespace

const RadiatorField kRadiatorFields[9] = {
    {DesignField::kPrFs, &EnclosureRequest::pr_fs_hz},           {DesignField::kPrQms, &EnclosureRequest::pr_qms},
    {DesignField::kPrVasL, &EnclosureRequest::pr_vas_l},         {DesignField::kPrMmpG, &EnclosureRequest::pr_mmp_g},
    {DesignField::kPrCmpMmN, &EnclosureRequest::pr_cmp_mm_per_n}, {DesignField::kPrRmp, &EnclosureRequest::pr_rmp_kg_s},
    {DesignField::kPrSdCm2, &EnclosureRequest::pr_sd_cm2},       {DesignField::kPrXmaxMm, &EnclosureRequest::pr_xmax_mm},
    {DesignField::kPrCount, &EnclosureRequest::pr_count},
};

std::string RadiatorOptionName(DesignField field, Face face) {
  std::string name = FieldName(field, face);
  const std::string kDesign = "design.";
  if (name.starts_with(kDesign)) name.erase(0, kDesign.size());
  return name;
}

const char* RankOptionName(RankOption option, Face face) {
  for (const RankOptionInfo& n : kOptions) {
    if (n.option == option) return face == Face::kSonosim ? n.sonosim : n.sonoweb;
  }
  return "";
}

std::span<const RankOptionInfo> RankOptionTable() { return kOptions; }

bool GivesRankingOption(const RankInput& in) {
  for (const RankOptionInfo& o : kOptions) {
    if (o.value == V::kDesign) continue;
    if ((o.number && in.*o.number) || (o.text && in.*o.text) || (o.list && in.*o.list)) return true;
  }
  return false;
}

void TakeDrivers(const DriverRequest& driver, RankInput* in) {
  in->drivers = driver.count;
  in->mounting = driver.mounting;
  in->wiring = driver.wiring;
}

void TakeDesignValues(DesignRequest request, RankInput* in) {
  for (const RankOptionInfo& o : kOptions) {
    if (o.value == V::kDesign && o.number) in->*o.number = *InfoOf(o.field).slot(request);
  }
  for (const RadiatorField& r : kRadiatorFields) in->radiator.*r.value = *InfoOf(r.field).slot(request);
  TakeDrivers(request.driver, in);
}

std::optional<RankRefusal> MakeRankRequest(const RankInput& in, Face face, RankRequest* out) {
  const Words name(face);
  auto refuse = [](RankOption o, std::string message) { return RankRefusal{o, std::move(message)}; };
  RankRequest q;
  BoxGoal& g = q.goal;

  // The box volume.
  const struct {
    RankOption option;
    const std::optional<double>& value;
    bool litres, exact;
  } kVolumes[] = {{O::kMaxVb, in.max_vb_ft3, false, false},
                  {O::kMaxVbL, in.max_vb_l, true, false},
                  {O::kVb, in.vb_ft3, false, true},
                  {O::kVbL, in.vb_l, true, true}};
  int given = 0;
  for (const auto& v : kVolumes) given += v.value.has_value();
  if (given > 1) {
    return refuse(O::kMaxVb, "give the box volume once: " + name(O::kMaxVb) + ", " + name(O::kMaxVbL) + ", " +
                                 name(O::kVb) + " or " + name(O::kVbL));
  }
  for (const auto& v : kVolumes) {
    if (!v.value) continue;
    // As the design takes volumes: singles, litres at 28.3 to the ft^3.
    const float typed = static_cast<float>(*v.value);
    g.vb_ft3 = v.litres ? typed * kLitresToFt3 : typed;
    g.exact_vb = v.exact;
    g.litres = v.litres;
    if (!(std::isfinite(*v.value) && g.vb_ft3 > 0 && g.vb_ft3 <= kLargestBoxFt3)) {
      return refuse(v.option, name(v.option) + " " + NumberDigits(typed) +
                                  " is outside the boxes the design takes: above 0 to 20 ft^3 (" +
                                  NumberDigits(std::floor(20 / kLitresToFt3)) + " litres)");
    }
  }

  if (in.boxes) {
    q.kinds.clear();
    for (const std::string& kind_name : *in.boxes) {
      const std::optional<EnclosureKind> kind = EnclosureKindNamed(kind_name);
      if (!kind) {
        std::string kinds;
        for (int k = 0; k < kEnclosureKinds; ++k) kinds += (k ? ", " : "") + std::string(KindName(EnclosureKind(k)));
        return refuse(O::kBoxes, name(O::kBoxes) + " holds \"" + kind_name + "\": the kinds are " + kinds);
      }
      if (std::ranges::find(q.kinds, *kind) == q.kinds.end()) q.kinds.push_back(*kind);
    }
    if (q.kinds.empty()) return refuse(O::kBoxes, name(O::kBoxes) + " names no kind of box");
  }

  if (in.by) {
    const std::optional<RankOrder> by = RankOrderNamed(*in.by);
    if (!by) return refuse(O::kBy, name(O::kBy) + " " + *in.by + ": f3, spl, size or flat");
    g.by = *by;
  }
  const struct {
    RankOption option;
    const std::optional<double>& value;
  } kPositive[] = {{O::kF3Max, in.f3_max_hz},
                   {O::kInputPower, in.input_power_w},
                   {O::kVentDiameterIn, in.vent_diameter_in},
                   {O::kVentDiameterCm, in.vent_diameter_cm}};
  for (const auto& p : kPositive) {
    if (!Positive(p.value)) return refuse(p.option, name(p.option) + " must be above 0");
  }
  if (in.spl_db && !std::isfinite(*in.spl_db)) return refuse(O::kSplDb, name(O::kSplDb) + " must be a number");
  if (in.spl_db && !in.at_hz) {
    return refuse(O::kAtHz, name(O::kSplDb) + " needs " + name(O::kAtHz) + " (the frequency the SPL is wanted at)");
  }
  if (in.at_hz && !(*in.at_hz >= 10 && *in.at_hz <= 200)) {
    return refuse(O::kAtHz, name(O::kAtHz) + " " + NumberDigits(*in.at_hz) + " is outside 10 to 200 Hz");
  }
  if (g.by == RankOrder::kSpl && !in.at_hz) return refuse(O::kAtHz, name(O::kBy) + " spl needs " + name(O::kAtHz));
  if (g.by == RankOrder::kSize && !in.f3_max_hz && !in.spl_db) {
    return refuse(O::kBy, name(O::kBy) + " size needs a goal the smallest box must meet: " + name(O::kF3Max) +
                              " or " + name(O::kSplDb));
  }
  if (in.vent_diameter_in && in.vent_diameter_cm) {
    return refuse(O::kVentDiameterCm, "give the vent diameter once: " + name(O::kVentDiameterIn) + " or " +
                                          name(O::kVentDiameterCm));
  }
  if (in.drivers != 1 && in.drivers != 2) return refuse(O::kDrivers, name(O::kDrivers) + " must be 1 or 2");
  if (in.drivers == 1 && (in.mounting || in.wiring)) {
    return refuse(O::kDrivers, name(O::kMounting) + " and " + name(O::kWiring) + " need " + name(O::kDrivers) + " 2");
  }
  const bool radiator_kind = std::ranges::find(q.kinds, EnclosureKind::kPassiveRadiator) != q.kinds.end();
  const bool radiator = HasRadiator(in.radiator);
  if (radiator_kind && !radiator) {
    auto r = [&](DesignField f) { return RadiatorOptionName(f, face); };
    return refuse(O::kBoxes, name(O::kBoxes) + " passive-radiator needs the radiator: " + r(DesignField::kPrFs) +
                                 ", " + r(DesignField::kPrQms) + " and " + r(DesignField::kPrVasL) + " (or " +
                                 r(DesignField::kPrMmpG) + ", " + r(DesignField::kPrCmpMmN) + " and " +
                                 r(DesignField::kPrRmp) + "), " + r(DesignField::kPrSdCm2) + " and " +
                                 r(DesignField::kPrXmaxMm));
  }
  if (radiator && !radiator_kind) {
    return refuse(O::kBoxes, "a radiator needs " + name(O::kBoxes) + " with passive-radiator");
  }
  g.radiator = in.radiator;
  g.f3_max_hz = in.f3_max_hz;
  g.spl_db = in.spl_db;
  g.at_hz = in.at_hz;
  g.input_power_w = in.input_power_w;
  if (in.vent_diameter_in) g.vent_diameter_m = *in.vent_diameter_in * kMetresPerIn;
  if (in.vent_diameter_cm) g.vent_diameter_m = *in.vent_diameter_cm / 100;
  q.drivers = in.drivers;
  q.mounting = in.mounting;
  q.wiring = in.wiring;
  q.words = in.find.value_or("");
  *out = q;
  return std::nullopt;
}

}  // namespace sono
