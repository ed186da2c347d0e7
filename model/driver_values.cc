#include "model/driver_values.h"

#include <cmath>

#include "records/number_format.h"

namespace sono {

void ApplyDualDrivers(DesignState& d) {
  // The equivalent diameter is twice the single one (sqrt(16 * (D/2)^2)),
  // not the sqrt(2) times that twice the area would give: that is the rule
  // the program's designs are made with.
  if (d.DualWiring == kWiringParallel || d.DualWiring == kWiringSeries) {
    d.Re = d.DualWiring == kWiringParallel ? 0.5f * d.Re : d.Re + d.Re;
    const float half = 0.5f * d.PistonDiameterIn;
    d.PistonDiameterIn = std::sqrt(16.0f * (half * half));
    d.PowerRating = 2 * d.PowerRating;
  }
  d.VasFt3 = d.DualConfig == kDualIsobaric ? 0.5f * d.VasFt3 : 2 * d.VasFt3;
}

void ApplyIdealAlignment(DesignState& d, const IdealAlignment& ideal) {
  d.Vb = ideal.vb_ft3;
  d.DefaultVb = d.Vb;
  d.IdealF3 = ideal.f3_hz;
  d.Fb = ideal.fb_hz;
  d.DefaultFb = d.Fb;
  d.Mode = EntryMode::FirstPass;
  // A loaded alignment keeps its own order, equalizer and 6th-order defaults.
  if (d.AlignmentLoaded) return;
  d.DefaultOrder = 4;
  d.DefaultEqFrequency = d.Fb;
  d.DefaultEqDamping = 0.52f;
  d.DefaultFbOrder6 = d.Fb - 0.25f * d.Fb;
  d.DefaultEqFrequencyOrder6 = d.Fb;
}

Status CompleteQValuesForDesign(DesignState& d, bool q_unknown) {
  if (Status status = CheckDriverEntry(d, q_unknown); !status.ok()) return status;
  if (q_unknown) {
    d.Qes = QesFromQts(d.Qts);
  } else {
    d.Qts = QtsFromQesQms(d.Qes, d.Qms);
  }
  return Status::Ok();
}

std::optional<std::string> CompleteQValues(float* qes, float* qms, float* qts) {
  float new_qes = *qes, new_qms = *qms, new_qts = *qts;
  if (new_qes != 0 && new_qms != 0) {
    if (new_qes + new_qms == 0) {
      return "Qes + Qms is 0, so Qts cannot be computed.";
    }
    new_qts = QtsFromQesQms(new_qes, new_qms);
  } else {
    new_qms = 4;
    if (new_qms - new_qts == 0) {
      return "Qes cannot be derived from Qts 4 (Qms taken as 4).";
    }
    new_qes = QesFromQts(new_qts);
  }
  if (!(new_qts > 0) || !std::isfinite(new_qts) || !std::isfinite(new_qes)) {
    // A Q value that overflowed is named so, never shown as "Inf" or "NaN".
    if (!std::isfinite(new_qts) || !std::isfinite(new_qes)) {
      return "The total Q is out of range and cannot be designed with.";
    }
    return "A total Q of " + NumberDigits(new_qts) + " cannot be designed with.";
  }
  *qes = new_qes;
  *qms = new_qms;
  *qts = new_qts;
  return std::nullopt;
}

std::optional<std::string> LoadDriverRecord(const DriverRecord& record, DesignState* d) {
  d->DriverModel = record.Text(TextField::kModelNumber);
  d->DriverMaker = record.Text(TextField::kManufacturer);
  d->DriverComment = record.Text(TextField::kComment);
  d->Fs = record.Number(NumberField::kFs);
  d->VasFt3 = record.Number(NumberField::kVasFt3);
  d->Qts = record.Number(NumberField::kQts);
  d->Qes = record.Number(NumberField::kQes);
  d->Qms = record.Number(NumberField::kQms);
  d->Re = record.Number(NumberField::kRe);
  d->XmaxIn = record.Number(NumberField::kXmaxIn);
  d->PistonDiameterIn = record.Number(NumberField::kPistonDiameterIn);
  d->PowerRating = record.Number(NumberField::kPowerRating);
  return CompleteQValues(&d->Qes, &d->Qms, &d->Qts);
}

std::optional<std::string> UnusableRecordReason(const DriverRecord& record) {
  DesignState d;
  if (std::optional<std::string> problem = LoadDriverRecord(record, &d)) return problem;
  d.DriverFromDatabase = true;
  Status status = CheckIdealAlignment(d);
  if (status.ok()) status = CompleteQValuesForDesign(d, false);
  if (status.ok()) {
    ComputeDerivedDriver(d);
    status = CheckDriverValues(d);
  }
  if (status.ok()) return std::nullopt;
  return status.message();
}

float EfficiencyBandwidthProduct(float fs, float qes) {
  const float quotient = fs / qes;
  return static_cast<float>(std::floor(static_cast<double>(quotient) * (1.0 + 1e-6)));
}

int SuggestedOrder(float ebp) { return ebp <= 55 ? 2 : 4; }

}  // namespace sono
