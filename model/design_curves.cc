#include "model/design_curves.h"

#include <cctype>
#include <cmath>

#include "model/simulation.h"
#include "records/number_format.h"

namespace sono {

std::string DesignName(const DesignState& d) {
  std::string name = "order " + NumberDigits(d.SystemOrder) + ", Vb " + NumberDigits(d.Vb) + " ft^3";
  if (!IsClosedBox(d.SystemOrder)) name += ", Fb " + NumberDigits(d.Fb) + " Hz";
  return name;
}

std::string EnclosureName(const Enclosure& e) {
  auto shown = [](double v) { return NumberDigits(std::round(v * 100) / 100); };
  std::string name = KindName(e.kind);
  if (IsBandpass(e.kind)) {
    name += ", Vr " + shown(1000 * e.vb_m3) + " l, Vf " + shown(1000 * e.vf_m3) + " l";
  } else {
    name += ", Vb " + shown(1000 * e.vb_m3) + " l";
  }
  if (e.kind == EnclosureKind::kBandpass6) return name + ", Fr " + shown(e.fr_hz) + " Hz, Ff " + shown(e.ff_hz) + " Hz";
  const double fb = e.kind == EnclosureKind::kPassiveRadiator ? RadiatorTuningHz(e.radiator, e.vb_m3) : e.fb_hz;
  return e.kind == EnclosureKind::kClosed ? name : name + ", Fb " + shown(fb) + " Hz";
}

std::string FileNamePart(const std::string& label) {
  std::string name;
  for (char c : label) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    if (kept) name += c;
    else if (!name.ends_with('_')) name += '_';
  }
  return name;
}

Curve ResponseCurve(const Analysis& a) {
  const std::vector<double>& level = a.spl_db.empty() ? a.response_db : a.spl_db;
  Curve c;
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    // Unwrapped phase back into one turn, as the files hold it.
    double phase = std::remainder(a.phase_deg[i], 360.0);
    if (phase == -180) phase = 180;
    c.points.push_back({a.frequency_hz[i], level[i], phase});
  }
  return c;
}

Curve ImpedanceCurve(const Analysis& a) {
  Curve c;
  for (size_t i = 0; i < a.frequency_hz.size(); ++i) {
    c.points.push_back({a.frequency_hz[i], a.impedance_ohm[i], a.impedance_phase_deg[i]});
  }
  return c;
}

std::vector<std::string> DesignCurveHeader(const DesignState& d, const std::string& label, const Analysis& a,
                                           CurveKind kind, double input_power_w) {
  std::vector<std::string> lines = {
      "SONOBUILDER design: " + (label.empty() ? DesignName(d) : label),
      "driver: " + Trim(d.DriverMaker) + " " + Trim(d.DriverModel) + (d.DriverCount == 2 ? ", two drivers" : ""),
  };
  if (kind == CurveKind::kImpedance) {
    lines.push_back("impedance at the amplifier's terminals");
  } else if (!a.spl_db.empty()) {
    lines.push_back("SPL at 1 m in half space, " + NumberDigits(input_power_w) + " W into the equalizer's input");
  } else {
    lines.push_back("response at 1 m in half space, 0 dB in the passband");
  }
  return lines;
}

}  // namespace sono
