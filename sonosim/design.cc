#include "sonosim/design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/simulation.h"
#include "records/number_format.h"

namespace sono {

namespace {

// Far more rows than an explorer needs, few enough to stay quick.
constexpr size_t kMaxSweepRows = 10000;

std::optional<double> Wide(std::optional<float> v) {
  if (!v) return std::nullopt;
  return *v;
}

// Whether the entry gives the design field itself.
bool EntryGives(const DesignSpec& entry, DesignField field) {
  const std::string option = InfoOf(field).sonosim;
  for (const auto& kv : entry.enclosure) {
    if ("--" + kv.first == option) return true;
  }
  switch (field) {
    case DesignField::kOrder: return entry.order.has_value();
    case DesignField::kVb: return entry.vb_ft3.has_value();
    case DesignField::kVbL: return entry.vb_l.has_value();
    case DesignField::kFb: return entry.fb_hz.has_value();
    case DesignField::kEqFrequency: return entry.eq_frequency_hz.has_value();
    case DesignField::kEqDamping: return entry.eq_damping.has_value();
    default: return false;
  }
}

}  // namespace

void CopyRadiator(const SimOptions& o, EnclosureRequest* e) {
  e->pr_fs_hz = o.pr_fs_hz;
  e->pr_qms = o.pr_qms;
  e->pr_vas_l = o.pr_vas_l;
  e->pr_mmp_g = o.pr_mmp_g;
  e->pr_cmp_mm_per_n = o.pr_cmp_mm_per_n;
  e->pr_rmp_kg_s = o.pr_rmp_kg_s;
  e->pr_sd_cm2 = o.pr_sd_cm2;
  e->pr_xmax_mm = o.pr_xmax_mm;
  e->pr_count = o.pr_count;
}

DesignRequest RequestOf(const SimOptions& o, const DesignSpec* entry) {
  DesignRequest r;
  DriverRequest& dr = r.driver;
  dr.record = o.record;
  dr.model_number = o.model;
  dr.database = o.database;
  dr.fs_hz = Wide(o.fs_hz);
  dr.vas_ft3 = Wide(o.vas_ft3);
  dr.vas_l = Wide(o.vas_l);
  dr.qes = Wide(o.qes);
  dr.qms = Wide(o.qms);
  dr.qts = Wide(o.qts);
  dr.qts_decimals = o.qts_decimals;
  dr.re_ohm = Wide(o.re_ohm);
  dr.xmax_in = Wide(o.xmax_in);
  dr.xmax_mm = Wide(o.xmax_mm);
  dr.piston_diameter_in = Wide(o.piston_diameter_in);
  dr.power_w = Wide(o.power_w);
  dr.count = o.drivers;
  dr.mounting = o.mounting;
  dr.wiring = o.wiring;

  // An entry's values of the other enclosures over the command line's.
  SimOptions own = o;
  if (entry) {
    for (const auto& [key, value] : entry->enclosure) {
      Status status = SetEnclosureOption(key, value, &own);
      (void)status;  // checked when --design was read
    }
  }
  EnclosureRequest& e = r.enclosure;
  e.order = Wide(o.order);
  e.vb_ft3 = Wide(o.vb_ft3);
  e.vb_l = Wide(o.vb_l);
  e.fb_hz = Wide(o.fb_hz);
  e.eq_frequency_hz = Wide(o.eq_frequency_hz);
  e.eq_damping = Wide(o.eq_damping);
  e.kind = own.box;
  e.vr_ft3 = own.vr_ft3;
  e.vr_l = own.vr_l;
  e.vf_ft3 = own.vf_ft3;
  e.vf_l = own.vf_l;
  e.fr_hz = own.fr_hz;
  e.ff_hz = own.ff_hz;
  e.pr_added_mass_g = own.pr_added_mass_g;
  e.pr_fb_hz = own.pr_fb_hz;
  e.bp_ripple_db = own.bp_ripple_db;
  e.bp_lower_hz = own.bp_lower_hz;
  CopyRadiator(own, &e);
  if (entry) {
    if (entry->order) e.order = *entry->order;
    if (entry->vb_ft3 || entry->vb_l) {
      e.vb_ft3 = Wide(entry->vb_ft3);
      e.vb_l = Wide(entry->vb_l);
    }
    if (entry->fb_hz) e.fb_hz = *entry->fb_hz;
    if (entry->eq_frequency_hz) e.eq_frequency_hz = *entry->eq_frequency_hz;
    if (entry->eq_damping) e.eq_damping = *entry->eq_damping;
    const bool boxed = std::any_of(entry->enclosure.begin(), entry->enclosure.end(),
                                   [](const auto& kv) { return kv.first == "box"; });
    if (entry->order && !boxed) e.kind.reset();
    if (boxed || entry->order) {
      // The entry's kind takes of the command line only what it uses.
      const EnclosureKind kind = boxed ? *e.kind : EnclosureOfOrder(*entry->order);
      for (const FieldInfo& info : FieldTable()) {
        if (!info.slot || std::string(info.id).rfind("design.", 0) != 0 || (info.kinds & Kinds(kind))) continue;
        if (!EntryGives(*entry, info.field)) *info.slot(r) = std::nullopt;
      }
    }
  }

  AnalysisRequest& a = r.analysis;
  a.wanted = o.Analysing();
  if (o.frequencies) {
    a.grid = FrequencyGrid::Linear(o.frequencies->from, o.frequencies->to, o.frequencies->step);
  } else if (o.per_octave || o.from_hz || o.to_hz) {
    a.grid = FrequencyGrid::PerOctave(o.from_hz.value_or(10), o.to_hz.value_or(200), o.per_octave.value_or(12));
  }
  a.input_power_w = o.input_power_w;
  a.vent_diameter_in = o.vent_diameter_in;
  a.vent_diameter_cm = o.vent_diameter_cm;
  a.le_mh = o.le_mh;
  a.le_l2_mh = o.le_l2_mh;
  a.le_r2_ohm = o.le_r2_ohm;
  a.le_k = o.le_k;
  a.le_n = o.le_n;
  a.leakage_q = o.leakage_q;
  a.absorption_q = o.absorption_q;
  a.vent_loss_q = o.vent_loss_q;
  if (o.vent_ends) a.vent_ends = *o.vent_ends;
  a.xmax_peak = o.xmax_peak;
  r.drive = {o.rg_ohm,         o.highpass_hz, o.highpass_q,     o.linkwitz_f0_hz, o.linkwitz_q0,
             o.linkwitz_fp_hz, o.linkwitz_qp, o.linkwitz_c2_uf, o.sample_rate_hz};
  // Among several designs a closed box simply has no vent speed.
  a.vent_only_where_vented = o.designs.size() > 1;
  return r;
}

Status Refused(const Refusal& refusal) { return Status::Error(refusal.Text(Face::kSonosim)); }

Status PrepareDriver(const SimOptions& o, DesignState* d) {
  if (auto r = PrepareDriver(RequestOf(o).driver, d)) return Refused(*r);
  return Status::Ok();
}

Status MakeOneDesign(const SimOptions& o, const DesignState& driver, Design* design) {
  if (auto r = MakeDesignOn(driver, RequestOf(o), design)) return Refused(*r);
  return Status::Ok();
}

Status RunDesigns(const SimOptions& o, const DesignState& driver, std::vector<DesignRun>* runs) {
  runs->clear();
  if (auto r = CheckAnalysisRequest(RequestOf(o))) return Refused(*r);
  std::vector<const DesignSpec*> entries;
  for (const DesignSpec& entry : o.designs) entries.push_back(&entry);
  if (entries.empty()) entries.push_back(nullptr);
  Design design;
  for (const DesignSpec* entry : entries) {
    if (auto r = MakeDesignOn(driver, RequestOf(o, entry), &design)) {
      const Status s = Refused(*r);
      return entry ? Status::Error("design \"" + entry->label + "\": " + s.message()) : s;
    }
    runs->push_back({entry ? entry->label : "", design.d, design.analysis, design.enclosure});
  }
  return Status::Ok();
}

std::vector<float> SweepValues(const SweepRange& range) {
  std::vector<float> values;
  // A millionth of a step of slack, so that 1:2:0.1 ends at 2.
  const double slack = range.step * 1e-6;
  for (size_t i = 0; values.size() <= kMaxSweepRows; ++i) {
    const double v = range.from + static_cast<double>(i) * range.step;
    if (v > range.to + slack) break;
    values.push_back(static_cast<float>(v));
  }
  return values;
}

namespace {

// The decimals a value typed in a sweep's range has (at most 6).
int DecimalsOf(double v) {
  int decimals = 0;
  for (double scaled = std::fabs(v); decimals < 6; ++decimals, scaled *= 10) {
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) break;
  }
  return decimals;
}

// A swept value as a plot's legend names its step: as many decimals as the
// range's start and step have, so that the steps line up, and the unit
// ("Vb 0.10 ft^3").
std::string SweepStepName(const char* name, float value, const SweepRange& range, const char* unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.*f %s", name, std::max(DecimalsOf(range.from), DecimalsOf(range.step)),
                static_cast<double>(value), unit);
  return buf;
}

}  // namespace

Status RunSweep(const SimOptions& o, const DesignState& driver, std::vector<SweepRow>* rows,
                std::vector<DesignRun>* runs) {
  rows->clear();
  if (runs) runs->clear();
  if (o.AnalysisBox()) {
    return Status::Error("--sweep-vb and --sweep-fb sweep closed and vented boxes; compare the others with --design");
  }
  const float order = o.order.value_or(driver.DefaultOrder);
  if (o.sweep_fb && IsClosedBox(order)) {
    return Status::Error("--sweep-fb needs a vented order (4, 5 or 6); the order is " + NumberDigits(order));
  }
  if (o.sweep_vb && o.vb_l) return Status::Error("--sweep-vb sweeps the box volume; leave out --vb-l");
  // One step of the value a range does not sweep: the option or its default.
  auto steps = [](const std::optional<SweepRange>& sweep, std::optional<float> single) {
    std::vector<std::optional<float>> out;
    if (!sweep) return std::vector<std::optional<float>>{single};
    for (float v : SweepValues(*sweep)) out.push_back(v);
    return out;
  };
  const std::vector<std::optional<float>> vbs = steps(o.sweep_vb, o.vb_ft3);
  const std::vector<std::optional<float>> fbs = steps(o.sweep_fb, o.fb_hz);
  if (vbs.size() * fbs.size() > kMaxSweepRows) {
    return Status::Error("the sweep has more than " + std::to_string(kMaxSweepRows) + " rows; use a larger STEP");
  }
  if (runs && vbs.size() * fbs.size() > kMaxPlotDesigns) {
    return Status::Error("--plot draws at most " + std::to_string(kMaxPlotDesigns) + " sweep steps; this sweep has " +
                         std::to_string(vbs.size() * fbs.size()));
  }
  DesignRequest request = RequestOf(o);
  if (auto r = CheckAnalysisRequest(request)) return Refused(*r);
  Design design;
  for (const std::optional<float>& vb : vbs) {
    for (const std::optional<float>& fb : fbs) {
      std::string step = vb && o.sweep_vb ? "Vb " + NumberDigits(*vb) : "";
      if (fb && o.sweep_fb) step += (step.empty() ? "Fb " : ", Fb ") + NumberDigits(*fb);
      if (o.sweep_vb) request.enclosure.vb_ft3 = Wide(vb);
      if (o.sweep_fb) request.enclosure.fb_hz = Wide(fb);
      if (auto r = MakeDesignOn(driver, request, &design)) {
        return Status::Error("sweep step " + step + ": " + Refused(*r).message());
      }
      const DesignState& d = design.d;
      rows->push_back({!IsClosedBox(d.SystemOrder), d.Vb, d.Fb, d.ThreeDbPoint, d.TenDbPoint, d.HumpDb, d.Pmin, {}});
      if (!design.analysed) continue;
      // The figures are standard output's only when the analysis is asked
      // for there; a plot alone does not add them.
      if (o.ShowsAnalysis()) rows->back().figures = AnalysisFigures(design.analysis);
      if (runs) {
        std::string legend = vb && o.sweep_vb ? SweepStepName("Vb", *vb, *o.sweep_vb, "ft^3") : "";
        if (fb && o.sweep_fb) {
          legend += (legend.empty() ? "" : ", ") + SweepStepName("Fb", *fb, *o.sweep_fb, "Hz");
        }
        runs->push_back({legend, d, design.analysis, std::nullopt});
      }
    }
  }
  return Status::Ok();
}

}  // namespace sono
