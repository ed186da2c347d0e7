// The curve reader and the impedance fit on arbitrary text: a curve that is
// read has rising, finite frequencies above 0 and finite values, and the fit
// answers (fitted or refused) without a crash.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "model/impedance_fit.h"
#include "records/curve_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (sono::CurveKind kind : {sono::CurveKind::kImpedance, sono::CurveKind::kResponse}) {
    sono::Curve curve;
    if (!sono::ParseCurve(text, kind, &curve).ok()) continue;
    if (curve.points.empty()) __builtin_trap();
    for (size_t i = 0; i < curve.points.size(); ++i) {
      const sono::CurvePoint& p = curve.points[i];
      if (!(p.hz > 0) || !std::isfinite(p.hz) || !std::isfinite(p.magnitude) || !std::isfinite(p.third)) {
        __builtin_trap();
      }
      if (i > 0 && !(p.hz > curve.points[i - 1].hz)) __builtin_trap();
    }
    if (kind == sono::CurveKind::kImpedance) {
      sono::ImpedanceFit fit;
      if (sono::FitImpedance(curve, 0, &fit).ok() && !std::isfinite(fit.rms_ohm)) __builtin_trap();
    }
  }
  return 0;
}
