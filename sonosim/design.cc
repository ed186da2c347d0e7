#include "sonosim/design.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "model/driver_values.h"
#include "model/units.h"
#include "model/plot_scan.h"
#include "model/simulation.h"
#include "records/driver_record.h"
#include "records/number_format.h"

namespace sono {

namespace {

// Far more rows than an explorer needs, few enough to stay quick.
constexpr size_t kMaxSweepRows = 10000;

std::string RecordName(int r, const DriverRecord& record) {
  std::string model = record.Text(TextField::kModelNumber);
  model.erase(model.find_last_not_of(' ') + 1);
  return "record " + std::to_string(r) + " (" + model + ")";
}

Status LoadRecord(const SimOptions& o, DesignState* d) {
  if (!std::filesystem::exists(o.database)) return Status::Error("cannot read the driver file " + o.database);
  RecordFile file;
  if (Status status = file.Open(o.database); !status.ok()) return status;
  if (std::optional<std::string> partial = file.PartialRecord()) return Status::Error(*partial);
  const int count = file.RecordCount();
  int r = o.record.value_or(0);
  DriverRecord record;
  if (o.model) {
    std::vector<int> found;
    for (int i = 1; i <= count; ++i) {
      if (Status status = file.Read(i, &record); !status.ok()) return status;
      std::string model = record.Text(TextField::kModelNumber);
      model.erase(model.find_last_not_of(' ') + 1);
      if (model == *o.model) found.push_back(i);
    }
    if (found.empty()) return Status::Error("no record of " + o.database + " has the model number " + *o.model);
    if (found.size() > 1) {
      return Status::Error("the model number " + *o.model + " is in records " + std::to_string(found[0]) + " and " +
                           std::to_string(found[1]) + " of " + o.database + "; choose one with --record");
    }
    r = found[0];
  }
  if (r < 1 || r > count) {
    return Status::Error("there is no record " + std::to_string(r) + ": " + o.database + " holds " +
                         (count == 0 ? std::string("no records") : "records 1 to " + std::to_string(count)));
  }
  if (Status status = file.Read(r, &record); !status.ok()) return status;
  if (std::optional<std::string> problem = LoadDriverRecord(record, d)) {
    return Status::Error(RecordName(r, record) + ": " + *problem);
  }
  d->DriverFromDatabase = true;
  return Status::Ok();
}

Status TypedDriver(const SimOptions& o, DesignState* d) {
  if (!o.fs_hz) return Status::Error("missing --fs (the driver's free-air resonance, Hz)");
  if (o.vas_ft3 && o.vas_l) return Status::Error("give Vas once: --vas-ft3 or --vas-l");
  if (!o.vas_ft3 && !o.vas_l) return Status::Error("missing --vas-ft3 or --vas-l (the driver's Vas)");
  if (o.xmax_in && o.xmax_mm) return Status::Error("give Xmax once: --xmax-in or --xmax-mm");
  if (!o.xmax_in && !o.xmax_mm) return Status::Error("missing --xmax-in or --xmax-mm (the driver's peak excursion)");
  if (!o.qts && !(o.qes && o.qms)) return Status::Error("missing --qts, or --qes and --qms");
  if (o.qts && o.qes && o.qms && *o.qes > 0 && *o.qms > 0) {
    // A typed Qts is Qes Qms / (Qes + Qms) rounded to its last decimal.
    const double implied = static_cast<double>(*o.qes) * *o.qms / (static_cast<double>(*o.qes) + *o.qms);
    const double half_unit = 0.5 * std::pow(10.0, -o.qts_decimals);
    if (std::fabs(implied - *o.qts) > half_unit * (1 + 1e-5)) {
      return Status::Error("--qts " + NumberDigits(*o.qts) + " disagrees with --qes " + NumberDigits(*o.qes) +
                           " and --qms " + NumberDigits(*o.qms) + ", which give Qts " + ShortestNumber(static_cast<float>(implied)) +
                           "; give --qts alone, or --qes and --qms");
    }
  }
  d->DriverFromDatabase = false;
  d->Fs = *o.fs_hz;
  if (o.vas_l) {
    d->VasLiters = *o.vas_l;
    d->VasFt3 = d->VasLiters * kLitresToFt3;
  } else {
    d->VasFt3 = *o.vas_ft3;
  }
  if (o.xmax_mm) {
    d->XmaxMm = *o.xmax_mm;
    d->XmaxIn = d->XmaxMm * kMmToIn;
  } else {
    d->XmaxIn = *o.xmax_in;
  }
  d->Qes = o.qes.value_or(0);
  d->Qms = o.qms.value_or(0);
  // Without a typed Qts the ideal alignment takes the one of Qes and Qms,
  // as for a loaded driver.
  d->Qts = o.qts ? *o.qts : QtsFromQesQms(d->Qes, d->Qms);
  d->Re = o.re_ohm.value_or(5.5f);
  d->PistonDiameterIn = o.piston_diameter_in.value_or(9.5f);
  d->PowerRating = o.power_w.value_or(75);
  return Status::Ok();
}

// The range of sonomain's prompt for the value; `what` names the option.
Status InRange(const std::string& what, float value, float low, float high, const char* unit) {
  if (value >= low && value <= high) return Status::Ok();
  return Status::Error(what + " " + NumberDigits(value) + " is outside " + NumberDigits(low) + " to " +
                       NumberDigits(high) + unit);
}

}  // namespace

Status PrepareDriver(const SimOptions& o, DesignState* d) {
  const bool by_record = o.record || o.model;
  if (by_record && o.DriverByParameters()) {
    return Status::Error("give the driver by --record or --model, or by its parameters, not both");
  }
  if (o.record && o.model) return Status::Error("give the driver by --record or by --model, not both");
  if (o.drivers == 1 && (o.mounting || o.wiring)) return Status::Error("--mounting and --wiring need --drivers 2");
  if (Status status = by_record ? LoadRecord(o, d) : TypedDriver(o, d); !status.ok()) return status;

  d->DriverCount = static_cast<float>(o.drivers);
  d->DualWiring = kWiringParallel;
  if (o.drivers == 2) {
    d->DualConfig = o.mounting.value_or(1);
    d->DualWiring = o.wiring.value_or(1);
    ApplyDualDrivers(*d);
  }

  if (Status status = CheckIdealAlignment(*d); !status.ok()) return status;
  d->AlignmentLoaded = false;
  ApplyIdealAlignment(*d, ComputeIdealAlignment(d->Fs, d->Qts, d->VasFt3));

  const bool q_unknown = !d->DriverFromDatabase && d->Qes == 0 && d->Qms == 0;
  if (Status status = CompleteQValuesForDesign(*d, q_unknown); !status.ok()) return status;
  ComputeDerivedDriver(*d);
  return CheckDriverValues(*d);
}

BoxChoice ChoiceOf(const SimOptions& o, const DesignSpec* entry) {
  BoxChoice c{o.order, o.vb_ft3, o.vb_l, o.fb_hz, o.eq_frequency_hz, o.eq_damping};
  if (!entry) return c;
  if (entry->order) c.order = entry->order;
  if (entry->vb_ft3 || entry->vb_l) {
    c.vb_ft3 = entry->vb_ft3;
    c.vb_l = entry->vb_l;
  }
  if (entry->fb_hz) c.fb_hz = entry->fb_hz;
  if (entry->eq_frequency_hz) c.eq_frequency_hz = entry->eq_frequency_hz;
  if (entry->eq_damping) c.eq_damping = entry->eq_damping;
  return c;
}

Status ChooseBox(const BoxChoice& c, DesignState* d) {
  if (c.vb_ft3 && c.vb_l) return Status::Error("give the box volume once: --vb or --vb-l");
  d->SystemOrder = c.order.value_or(d->DefaultOrder);
  const float order = d->SystemOrder;
  if (!(order >= 2 && order <= 6)) return InRange("the system order", order, 2, 6, "");
  if (c.eq_frequency_hz && !HasEqualizer(order)) {
    return Status::Error("--eq-frequency: order " + NumberDigits(order) +
                         " has no equalizer (orders 3, 3.5, 5 and 6 have one)");
  }
  if (c.eq_damping && !(HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order))) {
    return Status::Error("--eq-damping: order " + NumberDigits(order) +
                         " has no second-order equalizer (orders 3.5 and 6 have one)");
  }
  if (c.vb_l) {
    d->Vb = *c.vb_l * kLitresToFt3;
    if (!(d->Vb >= 0 && d->Vb <= 20)) {
      return Status::Error("--vb-l " + NumberDigits(*c.vb_l) + " is outside 0 to " +
                           NumberDigits(std::floor(20 / kLitresToFt3)) + " litres (20 ft^3)");
    }
  } else {
    d->Vb = c.vb_ft3.value_or(d->DefaultVb);
    if (Status s = InRange(c.vb_ft3 ? "--vb" : "the ideal box volume", d->Vb, 0, 20, " ft^3; give --vb"); !s.ok()) {
      return s;
    }
  }
  if (!IsClosedBox(order)) {
    d->Fb = c.fb_hz.value_or(order == 6 ? d->DefaultFbOrder6 : d->DefaultFb);
    if (Status s = InRange(c.fb_hz ? "--fb" : "the default vent frequency", d->Fb, 10, 150, " Hz; give --fb"); !s.ok()) {
      return s;
    }
  }
  if (HasEqualizer(order)) {
    if (!AsksEqualizerFrequencyOnly(order)) {
      d->EqDamping = c.eq_damping.value_or(d->DefaultEqDamping);
      if (Status s = InRange("--eq-damping", d->EqDamping, 0.1f, 1.8f, ""); !s.ok()) return s;
    }
    d->EqFrequency =
        c.eq_frequency_hz.value_or(order == 6 ? d->DefaultEqFrequencyOrder6 : d->DefaultEqFrequency);
    if (Status s = InRange(c.eq_frequency_hz ? "--eq-frequency" : "the default equalizer frequency", d->EqFrequency,
                           5, 200, " Hz; give --eq-frequency");
        !s.ok()) {
      return s;
    }
  }
  return CheckBoxValues(*d);
}

AnalysisOptions AnalysisOptionsOf(const SimOptions& o) {
  AnalysisOptions a;
  if (o.frequencies) {
    a.grid = FrequencyGrid::Linear(o.frequencies->from, o.frequencies->to, o.frequencies->step);
  } else if (o.per_octave || o.from_hz || o.to_hz) {
    a.grid = FrequencyGrid::PerOctave(o.from_hz.value_or(10), o.to_hz.value_or(200), o.per_octave.value_or(12));
  }
  a.input_power_w = o.input_power_w;
  if (o.vent_diameter_in) a.vent_diameter_m = *o.vent_diameter_in * kMetresPerIn;
  if (o.vent_diameter_cm) a.vent_diameter_m = *o.vent_diameter_cm / 100;
  a.le_mh = o.le_mh.value_or(0);
  a.leakage_q = o.leakage_q;
  return a;
}

Status RunDesigns(const SimOptions& o, const DesignState& driver, std::vector<DesignRun>* runs) {
  runs->clear();
  AnalysisOptions options = AnalysisOptionsOf(o);
  std::vector<const DesignSpec*> entries;
  for (const DesignSpec& entry : o.designs) entries.push_back(&entry);
  if (entries.empty()) entries.push_back(nullptr);
  for (const DesignSpec* entry : entries) {
    DesignRun run{entry ? entry->label : "", driver, {}};
    auto named = [entry](const Status& s) {
      return entry ? Status::Error("design \"" + entry->label + "\": " + s.message()) : s;
    };
    if (Status s = ChooseBox(ChoiceOf(o, entry), &run.d); !s.ok()) return named(s);
    Simulate(run.d);
    ScanPlotFigures(run.d);
    if (o.Analysing()) {
      // Among several designs a closed box simply has no vent speed.
      AnalysisOptions these = options;
      if (entries.size() > 1 && IsClosedBox(run.d.SystemOrder)) these.vent_diameter_m.reset();
      if (Status s = AnalyzeDesign(run.d, these, &run.analysis); !s.ok()) return named(s);
    }
    runs->push_back(std::move(run));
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

Status RunSweep(const SimOptions& o, const DesignState& driver, std::vector<SweepRow>* rows,
                std::vector<DesignRun>* runs) {
  rows->clear();
  if (runs) runs->clear();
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
  const bool analysing = o.Analysing();
  const AnalysisOptions options = AnalysisOptionsOf(o);
  BoxChoice choice = ChoiceOf(o);
  DesignRun run;
  for (const std::optional<float>& vb : vbs) {
    for (const std::optional<float>& fb : fbs) {
      run.d = driver;
      std::string step = vb && o.sweep_vb ? "Vb " + NumberDigits(*vb) : "";
      if (fb && o.sweep_fb) step += (step.empty() ? "Fb " : ", Fb ") + NumberDigits(*fb);
      if (o.sweep_vb) choice.vb_ft3 = vb;
      if (o.sweep_fb) choice.fb_hz = fb;
      if (Status status = ChooseBox(choice, &run.d); !status.ok()) {
        return Status::Error("sweep step " + step + ": " + status.message());
      }
      DesignState& d = run.d;
      Simulate(d);
      ScanPlotFigures(d);
      rows->push_back({!IsClosedBox(d.SystemOrder), d.Vb, d.Fb, d.ThreeDbPoint, d.TenDbPoint, d.HumpDb, d.Pmin, {}});
      if (!analysing) continue;
      if (Status status = AnalyzeDesign(d, options, &run.analysis); !status.ok()) {
        return Status::Error("sweep step " + step + ": " + status.message());
      }
      rows->back().figures = AnalysisFigures(run.analysis);
      if (runs) {
        run.label = step;
        runs->push_back(run);
      }
    }
  }
  return Status::Ok();
}

}  // namespace sono
