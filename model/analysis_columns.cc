#include "model/analysis_columns.h"

namespace sono {

std::vector<AnalysisColumn> AnalysisColumns(const Analysis& a, bool curves) {
  std::vector<AnalysisColumn> columns;
  if (curves) {
    columns.push_back({"phase_deg", &a.phase_deg});
    columns.push_back({"group_delay_ms", &a.group_delay_ms});
    columns.push_back({"impedance_ohm", &a.impedance_ohm});
    columns.push_back({"impedance_phase_deg", &a.impedance_phase_deg});
  }
  if (!a.spl_db.empty()) {
    columns.push_back({"spl_db", &a.spl_db});
    columns.push_back({"driver_power_w", &a.driver_power_w});
    columns.push_back({"excursion_mm", &a.excursion_mm});
  }
  if (!a.radiator_excursion_mm.empty()) columns.push_back({"radiator_excursion_mm", &a.radiator_excursion_mm});
  if (!a.vent_velocity_m_s.empty()) columns.push_back({"vent_velocity_m_s", &a.vent_velocity_m_s});
  if (!a.rear_vent_velocity_m_s.empty()) {
    columns.push_back({"rear_vent_velocity_m_s", &a.rear_vent_velocity_m_s});
  }
  return columns;
}

std::vector<AnalysisFigure> AnalysisFigures(const Analysis& a) {
  std::vector<AnalysisFigure> figures = {{"f3_hz", a.f3_hz}, {"f6_hz", a.f6_hz}, {"f10_hz", a.f10_hz}};
  if (a.bandpass) {
    figures.push_back({"f3_upper_hz", a.f3_upper_hz});
    figures.push_back({"f6_upper_hz", a.f6_upper_hz});
    figures.push_back({"f10_upper_hz", a.f10_upper_hz});
  }
  if (!a.excursion_mm.empty()) {
    figures.push_back({"max_excursion_mm", a.max_excursion_mm});
    figures.push_back({"max_excursion_hz", a.max_excursion_hz});
  }
  if (!a.radiator_excursion_mm.empty()) {
    figures.push_back({"max_radiator_excursion_mm", a.max_radiator_excursion_mm});
    figures.push_back({"max_radiator_excursion_hz", a.max_radiator_excursion_hz});
  }
  if (!a.vent_velocity_m_s.empty()) {
    figures.push_back({"max_vent_velocity_m_s", a.max_vent_velocity_m_s});
    figures.push_back({"max_vent_velocity_hz", a.max_vent_velocity_hz});
  }
  if (!a.rear_vent_velocity_m_s.empty()) {
    figures.push_back({"max_rear_vent_velocity_m_s", a.max_rear_vent_velocity_m_s});
    figures.push_back({"max_rear_vent_velocity_hz", a.max_rear_vent_velocity_hz});
  }
  if (a.closed_qtc) {
    figures.push_back({"fc_hz", a.closed_fc_hz});
    figures.push_back({"qtc", a.closed_qtc});
  }
  if (a.vent_length_m) {
    figures.push_back({"vent_length_cm", 100 * *a.vent_length_m});
    figures.push_back({"vent_effective_length_cm", 100 * *a.vent_effective_length_m});
    figures.push_back({"pipe_resonance_hz", a.pipe_resonance_hz});
  }
  if (a.rear_vent_length_m) {
    figures.push_back({"rear_vent_length_cm", 100 * *a.rear_vent_length_m});
    figures.push_back({"rear_vent_effective_length_cm", 100 * *a.rear_vent_effective_length_m});
    figures.push_back({"rear_pipe_resonance_hz", a.rear_pipe_resonance_hz});
  }
  return figures;
}

std::vector<AnalysisNote> CutoffNotes(const Analysis& a) {
  std::vector<AnalysisNote> notes;
  const struct {
    const char* name;
    CutoffBeyond beyond;
  } kCutoffs[] = {{"f3_beyond", a.f3_beyond},
                  {"f6_beyond", a.f6_beyond},
                  {"f10_beyond", a.f10_beyond},
                  {"f3_upper_beyond", a.f3_upper_beyond},
                  {"f6_upper_beyond", a.f6_upper_beyond},
                  {"f10_upper_beyond", a.f10_upper_beyond}};
  for (const auto& c : kCutoffs) {
    if (c.beyond == CutoffBeyond::kAbove) notes.push_back({c.name, "above the range"});
    if (c.beyond == CutoffBeyond::kBelow) notes.push_back({c.name, "below the range"});
  }
  return notes;
}

std::vector<AnalysisFigure> LinkwitzFigures(const Analysis& a) {
  if (!a.linkwitz_parts || !a.linkwitz_biquad) return {};
  const LinkwitzParts& p = *a.linkwitz_parts;
  const Biquad& b = *a.linkwitz_biquad;
  return {{"k", p.k},
          {"r1_ohm", p.r1_ohm},
          {"r2_ohm", p.r2_ohm},
          {"r3_ohm", p.r3_ohm},
          {"c1_uf", p.c1_f * 1e6},
          {"c2_uf", p.c2_f * 1e6},
          {"c3_uf", p.c3_f * 1e6},
          {"boost_db", p.boost_db},
          {"sample_rate_hz", a.sample_rate_hz},
          {"b0", b.b0},
          {"b1", b.b1},
          {"b2", b.b2},
          {"a1", b.a1},
          {"a2", b.a2}};
}

std::vector<AnalysisFigure> EnclosureFigures(const Enclosure& e) {
  const PassiveRadiator& r = e.radiator;
  switch (e.kind) {
    case EnclosureKind::kPassiveRadiator:
      return {{"vb_l", 1000 * e.vb_m3},
              {"fb_hz", RadiatorTuningHz(r, e.vb_m3)},
              {"notch_hz", RadiatorResonanceHz(r)},
              {"radiator_count", r.count},
              {"radiator_vas_l", 1000 * RadiatorVasM3(r)},
              {"radiator_mms_g", 1000 * r.mms_kg},
              {"added_mass_g", 1000 * r.added_mass_kg}};
    case EnclosureKind::kBandpass4: return {{"vr_l", 1000 * e.vb_m3}, {"vf_l", 1000 * e.vf_m3}, {"fb_hz", e.fb_hz}};
    case EnclosureKind::kBandpass6:
      return {{"vr_l", 1000 * e.vb_m3}, {"vf_l", 1000 * e.vf_m3}, {"fr_hz", e.fr_hz}, {"ff_hz", e.ff_hz}};
    default: return {{"vb_l", 1000 * e.vb_m3}, {"fb_hz", e.fb_hz}};
  }
}

}  // namespace sono
