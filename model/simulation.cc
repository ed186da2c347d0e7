#include "model/simulation.h"

#include <cmath>
#include <string>

#include "records/number_format.h"

namespace sono {

float RoundTo2(float x) { return floorf(100.0f * x + 0.5f) / 100.0f; }
float RoundTo3(float x) { return floorf(1000.0f * x + 0.5f) / 1000.0f; }

bool IsDesignOrder(float order) {
  for (float o : {2.0f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f}) {
    if (order == o) return true;
  }
  return false;
}
bool IsClosedBox(float order) { return order == 2.0f || order == 3.0f || order == 3.5f; }
bool HasEqualizer(float order) { return !(order == 2.0f || order == 4.0f); }
bool IsSecondOrderEqualizerModel(float order) { return order == 3.5f || order == 6.0f; }
bool AsksEqualizerFrequencyOnly(float order) { return order == 3.0f || order == 5.0f; }

IdealAlignment ComputeIdealAlignment(float fs_hz, float qts, float vas_ft3) {
  const double fs = fs_hz, q = qts, vas = vas_ft3;
  IdealAlignment a;
  a.vb_ft3 = static_cast<float>(15.0 * vas * std::pow(q, 2.87));
  a.f3_hz = static_cast<float>(0.26 * fs * std::pow(q, -1.42));
  a.fb_hz = static_cast<float>(0.42 * fs * std::pow(q, -0.9));
  return a;
}

float QesFromQts(float qts) { return 4.0f * qts / (4.0f - qts); }
float QtsFromQesQms(float qes, float qms) { return qes * qms / (qes + qms); }

void ComputeDerivedDriver(DesignState& d) {
  d.RatedVoltage = sqrtf(d.PowerRating * d.Re);
  d.PressurePerVolt = sqrtf(powf(d.Fs, 3.0f) * d.VasFt3 / (d.Qes * d.Re)) / 753.0f;
  d.ExcursionPerVolt = 0.3535f * sqrtf(d.VasFt3 / (d.Fs * d.Qes * d.Re)) / powf(d.PistonDiameterIn, 2.0f);
}

namespace {

const char kPrefix[] = "Cannot simulate: ";

bool Positive(float v) { return std::isfinite(v) && v > 0; }

// "Cannot simulate: Qts must be above 0 (it is -0.4)."
Status MustBePositive(const std::string& name, float value) {
  if (Positive(value)) return Status::Ok();
  if (!std::isfinite(value)) return Status::Error(kPrefix + name + " is out of range.");  // never "Inf"
  return Status::Error(kPrefix + name + " must be above 0 (it is " + NumberDigits(value) + ").");
}

#define SONO_RETURN_IF_ERROR(expr)   \
  do {                               \
    Status status_ = (expr);         \
    if (!status_.ok()) return status_; \
  } while (0)

Status CheckIdealInputs(const DesignState& d) {
  SONO_RETURN_IF_ERROR(MustBePositive("Fs", d.Fs));
  SONO_RETURN_IF_ERROR(MustBePositive("Qts", d.Qts));
  SONO_RETURN_IF_ERROR(MustBePositive("Vas", d.VasFt3));
  return Status::Ok();
}

Status CheckLimits(const DesignState& d) {
  SONO_RETURN_IF_ERROR(MustBePositive("the power rating", d.PowerRating));
  SONO_RETURN_IF_ERROR(MustBePositive("Xmax", d.XmaxIn));
  SONO_RETURN_IF_ERROR(MustBePositive("Re", d.Re));
  SONO_RETURN_IF_ERROR(MustBePositive("the piston diameter", d.PistonDiameterIn));
  return Status::Ok();
}

Status MustBeUsable(const std::string& name, float value) {
  if (Positive(value)) return Status::Ok();
  // A value that overflowed is named so, never shown as "Inf" or "NaN".
  if (!std::isfinite(value)) {
    return Status::Error(std::string(kPrefix) + "the driver values put the " + name + " out of range.");
  }
  return Status::Error(std::string(kPrefix) + "the driver values give no usable " + name + " (it is " +
                       NumberDigits(value) + ").");
}

// The first frequency whose results are not all finite, or 0.
int FirstNonFinite(const DesignState& d) {
  for (int f = 10; f < kResultSize; ++f) {
    if (!std::isfinite(d.RelativeResponseDb[f]) || !std::isfinite(d.MaxSplDb[f]) ||
        !std::isfinite(d.MaxInputPowerW[f]) || !std::isfinite(d.VentFlow[f])) {
      return f;
    }
  }
  return 0;
}

}  // namespace

Status CheckPositiveValue(const std::string& name, float value) { return MustBePositive(name, value); }

Status CheckIdealAlignment(const DesignState& d) {
  SONO_RETURN_IF_ERROR(CheckIdealInputs(d));
  IdealAlignment a = ComputeIdealAlignment(d.Fs, d.Qts, d.VasFt3);
  if (!Positive(a.vb_ft3) || !Positive(a.f3_hz) || !Positive(a.fb_hz)) {
    return Status::Error(std::string(kPrefix) + "the ideal alignment of Fs " + NumberDigits(d.Fs) + ", Qts " +
                         NumberDigits(d.Qts) + " and Vas " + NumberDigits(d.VasFt3) + " is out of range.");
  }
  return Status::Ok();
}

Status CheckDriverEntry(const DesignState& d, bool q_unknown) {
  SONO_RETURN_IF_ERROR(MustBePositive("Fs", d.Fs));
  SONO_RETURN_IF_ERROR(MustBePositive("Vas", d.VasFt3));
  if (q_unknown) {
    SONO_RETURN_IF_ERROR(MustBePositive("Qts", d.Qts));
    if (d.Qts == 4.0f) {
      return Status::Error(std::string(kPrefix) + "Qts is 4 and Qes and Qms are unknown, so Qes cannot be found.");
    }
    if (!(d.Qts < 4.0f)) {
      return Status::Error(std::string(kPrefix) + "with Qes and Qms unknown, Qts must be below 4 (it is " +
                           NumberDigits(d.Qts) + ").");
    }
  } else {
    if (d.Qes + d.Qms == 0.0f) {
      return Status::Error(std::string(kPrefix) + "Qes + Qms must not be 0 (Qes is " + NumberDigits(d.Qes) +
                           ", Qms is " + NumberDigits(d.Qms) + ").");
    }
    SONO_RETURN_IF_ERROR(MustBePositive("Qes", d.Qes));
    SONO_RETURN_IF_ERROR(MustBePositive("Qms", d.Qms));
  }
  return CheckLimits(d);
}

Status CheckDriverValues(const DesignState& d) {
  SONO_RETURN_IF_ERROR(MustBePositive("Fs", d.Fs));
  SONO_RETURN_IF_ERROR(MustBePositive("Vas", d.VasFt3));
  SONO_RETURN_IF_ERROR(MustBePositive("Qts", d.Qts));
  SONO_RETURN_IF_ERROR(MustBePositive("Qes", d.Qes));
  SONO_RETURN_IF_ERROR(CheckLimits(d));
  SONO_RETURN_IF_ERROR(MustBeUsable("rated voltage", d.RatedVoltage));
  SONO_RETURN_IF_ERROR(MustBeUsable("pressure per volt", d.PressurePerVolt));
  SONO_RETURN_IF_ERROR(MustBeUsable("excursion per volt", d.ExcursionPerVolt));
  return Status::Ok();
}

Status CheckBoxValues(const DesignState& d) {
  DesignState trial = d;
  return CheckBoxValuesAndSimulate(trial);
}

Status CheckBoxValuesAndSimulate(DesignState& d) {
  const float order = d.SystemOrder;
  if (!(order >= 2.0f && order <= 6.0f)) {
    return Status::Error(std::string(kPrefix) + "the system order must be from 2 to 6 (it is " +
                         NumberDigits(order) + ").");
  }
  SONO_RETURN_IF_ERROR(MustBePositive("the box volume Vb", d.Vb));
  if (!IsClosedBox(order)) SONO_RETURN_IF_ERROR(MustBePositive("the vent frequency Fb", d.Fb));
  if (HasEqualizer(order)) {
    SONO_RETURN_IF_ERROR(MustBePositive("the equalizer frequency", d.EqFrequency));
    if (IsSecondOrderEqualizerModel(order)) SONO_RETURN_IF_ERROR(MustBePositive("the equalizer D", d.EqDamping));
  }
  // Values that pass one by one can still overflow together.
  Simulate(d);
  if (int f = FirstNonFinite(d)) {
    return Status::Error(std::string(kPrefix) + "no finite result at " + NumberDigits(f) +
                         " Hz with these driver and box values.");
  }
  if (!std::isfinite(d.PeakVentFlow)) {
    return Status::Error(std::string(kPrefix) + "the vent flow is not finite with these driver and box values.");
  }
  return Status::Ok();
}

Status CheckDesign(const DesignState& d) {
  SONO_RETURN_IF_ERROR(CheckDriverValues(d));
  return CheckBoxValues(d);
}

#undef SONO_RETURN_IF_ERROR

void Simulate(DesignState& d, const std::function<void(int frequency_hz)>& progress) {
  const bool closed = IsClosedBox(d.SystemOrder);
  const bool equalized = HasEqualizer(d.SystemOrder);

  // Model values. A closed box is the vented model with the vent tuned to a
  // ten-thousandth of Fs and no box leakage to speak of.
  d.LeakageQ = closed ? 10000.0f : 7.0f;
  d.ComplianceRatio = d.VasFt3 / d.Vb;
  d.TuningRatio = closed ? 0.0001f : d.Fb / d.Fs;
  const float ql = d.LeakageQ, alpha = d.ComplianceRatio, h = d.TuningRatio;
  d.SqrtTuningRatio = sqrtf(h);
  const float sqrt_h = d.SqrtTuningRatio;
  d.CoefA1 = sqrt_h / ql + 1.0f / (d.Qts * sqrt_h);
  d.CoefA2 = 1.0f / (d.Qts * ql) + (powf(h, 2.0f) + alpha + 1.0f) / h;
  d.CoefA3 = sqrt_h / d.Qts + 1.0f / (ql * sqrt_h);
  d.NormFrequency = sqrt_h * d.Fs;
  const float a1 = d.CoefA1, a2 = d.CoefA2, a3 = d.CoefA3;

  // Equalizer values. The first-order equalizer is the second-order section
  // heavily damped with its corner moved down by the same factor.
  if (equalized) {
    if (IsSecondOrderEqualizerModel(d.SystemOrder)) {
      d.EqFrequencyRatio = d.EqFrequency / d.Fs;
    } else {
      d.EqFrequencyRatio = d.EqFrequency / d.Fs / 10000.0f;
      d.EqDamping = 10000.0f;
    }
    d.EqCornerHz = d.EqFrequencyRatio * d.Fs;
  }

  d.PeakVentFlow = 0;
  const float kStart = 10, kEnd = 200, kStep = 1;
  for (float f = kStart; f <= kEnd; f += kStep) {
    if (progress) progress(static_cast<int>(f));
    const float u = f / d.NormFrequency;
    const float v = equalized ? f / d.EqCornerHz : 0.0f;
    const float u4 = powf(u, 4.0f);
    const float g = u4 / sqrtf(powf(u4 - a2 * powf(u, 2.0f) + 1.0f, 2.0f) + powf(a1 * powf(u, 3.0f) - a3 * u, 2.0f));
    float e = 1.0f;
    if (equalized) {
      e = powf(v, 2.0f) / sqrtf(powf(powf(v, 2.0f) - 1.0f, 2.0f) + powf(d.EqDamping * v, 2.0f));
    }
    const float x =
        g * sqrtf(powf(powf(u, 2.0f) / h - 1.0f, 2.0f) + powf(u / ql, 2.0f) / h) / powf(u, 4.0f);
    const float vx = d.XmaxIn * 0.0254f / (d.ExcursionPerVolt * x);
    // The lower of the excursion and thermal limits; a tie is thermal.
    const float vmax = vx < d.RatedVoltage ? vx / e : d.RatedVoltage / e;
    const float hh = g * e;
    const float rel_db = 20.0f * logf(hh) / logf(10.0f);
    const float spl_db = 20.0f * logf(d.PressurePerVolt * hh * vmax * 50000.0f) / logf(10.0f);
    const float power_w = powf(vmax, 2.0f) / d.Re;

    const int i = static_cast<int>(lroundf(f));
    d.FrequencyHz[i] = f;
    d.RelativeResponseDb[i] = RoundTo2(rel_db);
    d.MaxSplDb[i] = RoundTo2(spl_db);
    d.MaxInputPowerW[i] = RoundTo2(power_w);

    float vent_flow = 0;
    if (!closed) {
      vent_flow = d.PressurePerVolt / (powf(u, 3.0f) * d.Fs) * sqrt_h * vmax * hh;
      if (d.PeakVentFlow < vent_flow) d.PeakVentFlow = vent_flow;
    }
    d.VentFlow[i] = vent_flow;
  }
}

}  // namespace sono
