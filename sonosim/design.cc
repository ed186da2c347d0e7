#include "sonosim/design.h"

#include <filesystem>
#include <string>

#include "model/driver_values.h"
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

Status ChooseBox(const SimOptions& o, std::optional<float> vb_ft3, std::optional<float> fb_hz, DesignState* d) {
  d->SystemOrder = o.order.value_or(d->DefaultOrder);
  const float order = d->SystemOrder;
  if (!(order >= 2 && order <= 6)) return InRange("the system order", order, 2, 6, "");
  d->Vb = vb_ft3.value_or(d->DefaultVb);
  if (Status s = InRange(vb_ft3 ? "--vb" : "the ideal box volume", d->Vb, 0, 20, " ft^3; give --vb"); !s.ok()) {
    return s;
  }
  if (!IsClosedBox(order)) {
    d->Fb = fb_hz.value_or(order == 6 ? d->DefaultFbOrder6 : d->DefaultFb);
    if (Status s = InRange(fb_hz ? "--fb" : "the default vent frequency", d->Fb, 10, 150, " Hz; give --fb"); !s.ok()) {
      return s;
    }
  }
  if (HasEqualizer(order)) {
    if (!AsksEqualizerFrequencyOnly(order)) {
      d->EqDamping = o.eq_damping.value_or(d->DefaultEqDamping);
      if (Status s = InRange("--eq-damping", d->EqDamping, 0.1f, 1.8f, ""); !s.ok()) return s;
    }
    d->EqFrequency =
        o.eq_frequency_hz.value_or(order == 6 ? d->DefaultEqFrequencyOrder6 : d->DefaultEqFrequency);
    if (Status s = InRange(o.eq_frequency_hz ? "--eq-frequency" : "the default equalizer frequency", d->EqFrequency,
                           5, 200, " Hz; give --eq-frequency");
        !s.ok()) {
      return s;
    }
  }
  return CheckBoxValues(*d);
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

Status RunSweep(const SimOptions& o, const DesignState& driver, std::vector<SweepRow>* rows) {
  rows->clear();
  const float order = o.order.value_or(driver.DefaultOrder);
  if (o.sweep_fb && IsClosedBox(order)) {
    return Status::Error("--sweep-fb needs a vented order (4, 5 or 6); the order is " + NumberDigits(order));
  }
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
  for (const std::optional<float>& vb : vbs) {
    for (const std::optional<float>& fb : fbs) {
      DesignState d = driver;
      if (Status status = ChooseBox(o, vb, fb, &d); !status.ok()) {
        std::string step = vb && o.sweep_vb ? "Vb " + NumberDigits(*vb) : "";
        if (fb && o.sweep_fb) step += (step.empty() ? "Fb " : ", Fb ") + NumberDigits(*fb);
        return Status::Error("sweep step " + step + ": " + status.message());
      }
      Simulate(d);
      ScanPlotFigures(d);
      rows->push_back({!IsClosedBox(d.SystemOrder), d.Vb, d.Fb, d.ThreeDbPoint, d.TenDbPoint, d.HumpDb, d.Pmin});
    }
  }
  return Status::Ok();
}

}  // namespace sono
