// The JSON the API answers with. Numbers are the model's singles written in
// the shortest form that reads back as the same single, as sonosim writes
// them, so that the page, sonosim and a spreadsheet see the same digits.
#ifndef SONOWEB_RESPONSES_H_
#define SONOWEB_RESPONSES_H_

#include <string>

#include <nlohmann/json.hpp>

#include "model/analysis.h"
#include "model/design_state.h"
#include "records/driver_record.h"

namespace sono {

// A single as the JSON number with its shortest digits.
nlohmann::ordered_json SingleJson(float value);

// sonosim --json of a simulated design: the driver as simulated, the design,
// the peak vent flow, with "figures" beside them (the -3 dB and -10 dB points,
// hump, Pmin and SPLmax as the plots find them), and "results", the rows
// 10..200 Hz. With `analysis`, each row adds phase_deg, group_delay_ms,
// impedance_ohm and impedance_phase_deg, and at an input power spl_db,
// driver_power_w and excursion_mm (vent_velocity_m_s for a vent diameter);
// the figures add the true -3, -6 and -10 dB frequencies.
// With `xmax_peak` the rows' max_spl_db and max_power_w are the analysis's
// with Xmax as the one-way peak of each real cone, as sonosim --xmax-peak.
// With `enclosure`, a box the design model does not have: its kind and
// values in place of the order, box and equalizer, the rows the analysis's.
std::string SimulationText(const DesignState& d, const Analysis* analysis = nullptr, bool xmax_peak = false,
                           const Enclosure* enclosure = nullptr);
// All of it but the rows.
nlohmann::ordered_json SimulationJson(const DesignState& d, const Analysis* analysis = nullptr,
                                      const Enclosure* enclosure = nullptr);

// The driver as the design takes it, its EBP and suggested order, and the
// ideal vented alignment (vb_ft3, f3_hz, fb_hz as sonosim --ideal).
nlohmann::ordered_json IdealJson(const DesignState& d);

// The fields of the model's table that a request to the API may hold, by
// their JSON names, with unit, range, what an absent value means, the
// enclosures that use them and the names a choice takes.
nlohmann::ordered_json FieldsJson();

// One record of the database: its number, texts without their trailing
// blanks, numbers, the saved alignment and whether it is deleted.
nlohmann::ordered_json RecordJson(int number, const DriverRecord& record);

}  // namespace sono

#endif  // SONOWEB_RESPONSES_H_
