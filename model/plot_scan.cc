#include "model/plot_scan.h"

#include <cmath>

namespace sono {

void ScanBodeAt(DesignState& d, int f) {
  const double r = d.RelativeResponseDb[f];
  // Every qualifying frequency overwrites the point, so the last one of the
  // upward scan wins; the point is the frequency one below it.
  if (r <= -2.5) d.ThreeDbPoint = d.FrequencyHz[f - 1];
  if (r <= -9.5) d.TenDbPoint = d.FrequencyHz[f - 1];
  if (r >= 0 && r > d.HumpDb) d.HumpDb = static_cast<float>(r);
}

void ScanExcursionAt(DesignState& d, int f) {
  const float power_w = d.MaxInputPowerW[f];
  const float spl_db = d.MaxSplDb[f];
  // The lowest power counts from 20 Hz only.
  if (f > 19 && power_w < d.Pmin) d.Pmin = power_w;
  // Compared with the rounded value kept so far.
  if (spl_db >= d.SPLmax) d.SPLmax = std::floor(spl_db + 0.5f);
}

void ScanPlotFigures(DesignState& d) {
  d.ThreeDbPoint = 0;
  d.TenDbPoint = 0;
  d.HumpDb = 0;
  d.Pmin = 1000;
  d.SPLmax = 0;
  for (int f = 10; f <= 200; ++f) {
    ScanBodeAt(d, f);
    ScanExcursionAt(d, f);
  }
}

}  // namespace sono
