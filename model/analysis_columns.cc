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
  return figures;
}

}  // namespace sono
