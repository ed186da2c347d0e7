#include "sonoweb/design_run.h"

#include <cmath>
#include <filesystem>

#include "model/driver_values.h"
#include "model/plot_scan.h"
#include "model/simulation.h"
#include "records/driver_record.h"
#include "records/number_format.h"

namespace sono {

namespace {

std::optional<RequestError> LoadRecord(int r, const std::string& database, DesignState* d) {
  RecordFile file;
  if (!std::filesystem::exists(database)) {
    return RequestError{"driver.record", "the driver database " + database + " does not exist"};
  }
  if (Status status = file.Open(database); !status.ok()) return RequestError{"driver.record", status.message()};
  const int count = file.RecordCount();
  if (r < 1 || r > count) {
    return RequestError{"driver.record",
                        "driver.record " + std::to_string(r) + " is not in the database: it holds " +
                            (count == 0 ? std::string("no records") : "records 1 to " + std::to_string(count))};
  }
  DriverRecord record;
  if (Status status = file.Read(r, &record); !status.ok()) return RequestError{"driver.record", status.message()};
  if (std::optional<std::string> problem = LoadDriverRecord(record, d)) {
    return RequestError{"driver.record", "record " + std::to_string(r) + ": " + *problem};
  }
  d->DriverFromDatabase = 1;
  d->RecordNumber = static_cast<int16_t>(r);
  return std::nullopt;
}

void TypedDriver(const DriverInput& in, DesignState* d) {
  d->DriverFromDatabase = 0;
  d->Fs = *in.fs_hz;
  if (in.vas_l) {
    d->VasLiters = *in.vas_l;
    d->VasFt3 = d->VasLiters * kLitresToFt3;
  } else {
    d->VasFt3 = *in.vas_ft3;
  }
  if (in.xmax_mm) {
    d->XmaxMm = *in.xmax_mm;
    d->XmaxIn = d->XmaxMm * kMmToIn;
  } else {
    d->XmaxIn = *in.xmax_in;
  }
  d->Qes = in.qes.value_or(0);
  d->Qms = in.qms.value_or(0);
  // Without a typed Qts the ideal alignment takes the one of Qes and Qms,
  // as for a loaded driver.
  d->Qts = in.qts ? *in.qts : QtsFromQesQms(d->Qes, d->Qms);
  d->Re = in.re_ohm.value_or(5.5f);
  d->PistonDiameterIn = in.piston_diameter_in.value_or(9.5f);
  d->PowerRating = in.power_w.value_or(75);
  if (!in.manufacturer.empty()) d->DriverMaker = in.manufacturer;
  if (!in.model.empty()) d->DriverModel = in.model;
  d->DriverComment = in.comment;
}

// The range of sonomain's prompt for the value, bounds included; a value
// taken from the defaults is named as such.
std::optional<RequestError> InRange(const char* field, bool given, float value, float low, float high,
                                    const char* unit) {
  if (value >= low && value <= high) return std::nullopt;
  const std::string what = given ? std::string(field) : std::string("the default of ") + field;
  return RequestError{field, what + " must be from " + NumberDigits(low) + " to " + NumberDigits(high) + unit +
                                 " (it is " + NumberDigits(value) + ")"};
}

std::optional<RequestError> ModelRefusal(const Status& status, const char* field) {
  if (status.ok()) return std::nullopt;
  return RequestError{field, status.message()};
}

}  // namespace

std::optional<RequestError> PrepareDriver(const DriverInput& in, const std::string& database, DesignState* d) {
  if (in.record) {
    if (auto e = LoadRecord(*in.record, database, d)) return e;
  } else {
    TypedDriver(in, d);
  }
  d->DriverCount = static_cast<float>(in.drivers);
  d->DualWiring = 1;
  if (in.drivers == 2) {
    d->DualConfig = static_cast<float>(in.mounting);
    d->DualWiring = static_cast<float>(in.wiring);
    ApplyDualDrivers(*d);
  }
  if (auto e = ModelRefusal(CheckIdealAlignment(*d), "driver")) return e;
  d->AlignmentLoaded = 0;
  ApplyIdealAlignment(*d, ComputeIdealAlignment(d->Fs, d->Qts, d->VasFt3));
  const bool q_unknown = d->DriverFromDatabase != 1 && d->Qes == 0 && d->Qms == 0;
  if (auto e = ModelRefusal(CompleteQValuesForDesign(*d, q_unknown), "driver")) return e;
  ComputeDerivedDriver(*d);
  return ModelRefusal(CheckDriverValues(*d), "driver");
}

std::optional<RequestError> ChooseBox(const DesignInput& in, DesignState* d) {
  d->SystemOrder = in.order.value_or(d->DefaultOrder);
  const float order = d->SystemOrder;
  if (auto e = InRange("design.order", in.order.has_value(), order, 2, 6, "")) return e;
  if (in.eq_frequency_hz && !HasEqualizer(order)) {
    return RequestError{"design.eq_frequency_hz", "design.eq_frequency_hz: order " + NumberDigits(order) +
                                                      " has no equalizer (orders 3, 3.5, 5 and 6 have one)"};
  }
  if (in.eq_damping && !(HasEqualizer(order) && !AsksEqualizerFrequencyOnly(order))) {
    return RequestError{"design.eq_damping", "design.eq_damping: order " + NumberDigits(order) +
                                                 " has no second-order equalizer (orders 3.5 and 6 have one)"};
  }
  if (in.vb_l) {
    d->Vb = *in.vb_l * kLitresToFt3;
    if (!(d->Vb >= 0 && d->Vb <= 20)) {
      return RequestError{"design.vb_l", "design.vb_l must be from 0 to " +
                                             NumberDigits(std::floor(20 / kLitresToFt3)) + " litres (20 ft^3) (it is " +
                                             NumberDigits(*in.vb_l) + ")"};
    }
  } else {
    d->Vb = in.vb_ft3.value_or(d->DefaultVb);
    if (auto e = InRange("design.vb_ft3", in.vb_ft3.has_value(), d->Vb, 0, 20, " ft^3")) return e;
  }
  // sonomain's prompt takes 0 as its default; a box of 0 cannot be computed.
  if (!(d->Vb > 0)) {
    return in.vb_l ? RequestError{"design.vb_l", "design.vb_l must be above 0 litres"}
                   : RequestError{"design.vb_ft3", "design.vb_ft3 must be above 0 ft^3"};
  }
  if (!IsClosedBox(order)) {
    d->Fb = in.fb_hz.value_or(order == 6 ? d->DefaultFbOrder6 : d->DefaultFb);
    if (auto e = InRange("design.fb_hz", in.fb_hz.has_value(), d->Fb, 10, 150, " Hz")) return e;
  }
  if (HasEqualizer(order)) {
    if (!AsksEqualizerFrequencyOnly(order)) {
      d->EqDamping = in.eq_damping.value_or(d->DefaultEqDamping);
      if (auto e = InRange("design.eq_damping", in.eq_damping.has_value(), d->EqDamping, 0.1f, 1.8f, "")) return e;
    }
    d->EqFrequency = in.eq_frequency_hz.value_or(order == 6 ? d->DefaultEqFrequencyOrder6 : d->DefaultEqFrequency);
    if (auto e = InRange("design.eq_frequency_hz", in.eq_frequency_hz.has_value(), d->EqFrequency, 5, 200, " Hz")) {
      return e;
    }
  }
  return ModelRefusal(CheckBoxValues(*d), "design");
}

std::optional<RequestError> RunDesign(const DriverInput& driver, const DesignInput& design, const std::string& database,
                                      DesignState* d) {
  if (auto e = PrepareDriver(driver, database, d)) return e;
  if (auto e = ChooseBox(design, d)) return e;
  Simulate(*d);
  ScanPlotFigures(*d);
  return std::nullopt;
}

}  // namespace sono
