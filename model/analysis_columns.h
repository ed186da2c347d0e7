// The analysis as named columns and figures, the names every face of the
// model prints them under (sonosim's CSV and JSON, sonoweb's API).
#ifndef MODEL_ANALYSIS_COLUMNS_H_
#define MODEL_ANALYSIS_COLUMNS_H_

#include <optional>
#include <vector>

#include "model/analysis.h"

namespace sono {

struct AnalysisColumn {
  const char* name;
  const std::vector<double>* values;  // one per frequency of the analysis
};

// In this order: with `curves` phase_deg, group_delay_ms, impedance_ohm and
// impedance_phase_deg; at an input power spl_db, driver_power_w and
// excursion_mm, and radiator_excursion_mm with passive radiators; with a
// vent diameter vent_velocity_m_s, and rear_vent_velocity_m_s of a
// 6th-order bandpass.
std::vector<AnalysisColumn> AnalysisColumns(const Analysis& a, bool curves);

struct AnalysisFigure {
  const char* name;
  std::optional<double> value;  // none: the response never reaches the level
};

// f3_hz, f6_hz and f10_hz (the true cut-offs, always listed), and of a
// bandpass f3_upper_hz, f6_upper_hz and f10_upper_hz; at an input power
// max_excursion_mm and max_excursion_hz (max_radiator_excursion_mm and _hz
// with radiators); with a vent diameter max_vent_velocity_m_s and
// max_vent_velocity_hz (max_rear_vent_velocity_m_s and _hz of a 6th-order
// bandpass), vent_length_cm, vent_effective_length_cm and pipe_resonance_hz
// (and rear_ ones of the 6th-order's rear vent).
std::vector<AnalysisFigure> AnalysisFigures(const Analysis& a);

// For each true cut-off outside the range, its name with "_beyond" and
// "above the range" or "below the range": f3_beyond, ..., f3_upper_beyond, ...
struct AnalysisNote {
  const char* name;
  const char* text;
};
std::vector<AnalysisNote> CutoffNotes(const Analysis& a);

// The Linkwitz transform's circuit (k, r1_ohm, r2_ohm, r3_ohm, c1_uf, c2_uf,
// c3_uf, boost_db) and its biquad (sample_rate_hz, b0, b1, b2, a1, a2), for
// a DSP's y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2];
// empty without the transform.
std::vector<AnalysisFigure> LinkwitzFigures(const Analysis& a);

// An enclosure the design model does not have, by its values: of a
// passive-radiator box vb_l, fb_hz (its tuning), notch_hz (the radiators'
// resonance with their added mass), radiator_count, radiator_vas_l (all of
// them), radiator_mms_g and added_mass_g (each); of a 4th-order bandpass
// vr_l, vf_l, fb_hz; of a 6th-order one vr_l, vf_l, fr_hz, ff_hz.
std::vector<AnalysisFigure> EnclosureFigures(const Enclosure& e);

}  // namespace sono

#endif  // MODEL_ANALYSIS_COLUMNS_H_
