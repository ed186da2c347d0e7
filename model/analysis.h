// What a builder reads off a design beside the design model's own results:
// the complex response with its phase and group delay, the voice-coil
// impedance, SPL, driver power, cone excursion and vent air speed at a chosen
// input power, the maximum SPL and power as the design model takes them and
// with Xmax as a one-way peak, and the true -3, -6 and -10 dB frequencies.
// Double precision, on any frequency grid; it only reads the design and
// changes nothing of the model's results.
//
// Conventions: excursion and vent air speed are one-way peaks of a sine; the
// input power P is taken at the equalizer's input, P = Vin^2 / Re, so the
// driver gets Vin |E|; SPL is at 1 m in dB re 20 uPa.
#ifndef MODEL_ANALYSIS_H_
#define MODEL_ANALYSIS_H_

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "model/analysis_input.h"
#include "model/box_circuit.h"
#include "model/design_fields.h"
#include "model/design_state.h"
#include "model/drive_filters.h"
#include "model/frequency_grid.h"
#include "model/true_cutoff.h"
#include "records/status.h"

namespace sono {

struct AnalysisOptions {
  FrequencyGrid grid;  // 10 to 200 Hz in steps of 1 unless set
  // Without it there is no SPL, driver power, excursion or vent speed.
  std::optional<double> input_power_w;
  // Inside diameter of a round vent (both vents of a 6th-order bandpass);
  // needs input_power_w and a box with a vent.
  std::optional<double> vent_diameter_m;
  // One driver's voice-coil inductance, in series with Re (two drivers: by
  // their wiring), and the coil's losses in series with it. They change the
  // impedance only.
  double le_mh = 0;
  CoilLosses coil;
  // The box leakage Q; without it 7 for a vented box and 10000 for a closed
  // one, as the design model has them. A closed box's is referred to Fc.
  // An enclosure's default is its input's, each chamber's referred to its
  // own frequency.
  std::optional<double> leakage_q;
  // The box's absorption QA and vent loss QP; none: no such loss.
  std::optional<double> absorption_q, vent_loss_q;
  // Amplifier output and cable, in series with the voice coil.
  double rg_ohm = 0;
  // Filters before the amplifier, in the drive beside the equalizer.
  std::optional<HighPass> highpass;
  std::optional<LinkwitzTransform> linkwitz;
  double linkwitz_c2_f = 0.1e-6;   // the chosen C2 of its circuit
  double sample_rate_hz = 48000;   // of its digital biquad
  // The vent's end correction per end, times its radius: 0.85 flanged,
  // 0.61 free; one of each by default, as the vent table has it.
  enum class VentEnds { kOneEach, kFlanged, kFree };
  VentEnds vent_ends = VentEnds::kOneEach;

  // Whether the design model's own values are the design's: its leakage, no
  // other loss, no source resistance, no filter (on its own grid its rows
  // then are the design's rows).
  bool ModelValues() const;
};

// Vent air speed (peak) beyond which port noise begins in most designs.
constexpr double kVentNoiseSpeedMS = 17;
// A pipe resonance below this many times the top of the analysed range is
// warned about.
constexpr double kPipeResonanceMargin = 3;

struct Analysis {
  double leakage_q = 0;  // the one used
  bool model_values = true;  // AnalysisOptions::ModelValues()
  std::vector<double> frequency_hz;

  // The system response H * E (box times equalizer), its level, its phase
  // unwrapped (continuous, 0 at infinite frequency) and its group delay.
  std::vector<std::complex<double>> response;
  std::vector<double> response_db;
  std::vector<double> phase_deg;
  std::vector<double> group_delay_ms;

  // At the amplifier's terminals: one driver, or two as they are wired.
  std::vector<double> impedance_ohm;
  std::vector<double> impedance_phase_deg;

  // The largest drive the excursion (the cone's, or a passive radiator's
  // against its own Xmax) or the power rating allows, whichever limits
  // first, referred to the equalizer's input, as SPL and input power.
  // The design model's own limits on this grid: Xmax taken as the rms
  // excursion and, for two drivers, the area of twice one diameter; equal
  // to MaxSplDb and MaxInputPowerW to their rounding.
  std::vector<double> max_spl_db;
  std::vector<double> max_power_w;
  // With Xmax as the one-way peak excursion of each cone itself.
  std::vector<double> max_spl_peak_db;
  std::vector<double> max_power_peak_w;

  // At input_power_w (empty without it). The driver power is Vdriver^2 / Re,
  // the convention of the power rating; the excursion is each cone's.
  std::vector<double> spl_db;
  std::vector<double> driver_power_w;
  std::vector<double> excursion_mm;
  std::vector<double> vent_velocity_m_s;  // with vent_diameter_m only
  // Each passive radiator's excursion; a 6th-order bandpass's rear vent
  // (vent_velocity_m_s is then its front vent's).
  std::vector<double> radiator_excursion_mm;
  std::vector<double> rear_vent_velocity_m_s;

  // The design model's vent flow (kg/s at its maximum drive, 0 for a closed
  // box), from the analysis's own limits.
  std::vector<double> vent_flow;

  // A closed box driven through a source resistance: its resonance and its
  // total Q with Qes (Re + Rg) / Re.
  std::optional<double> closed_fc_hz, closed_qtc;
  // With a vent diameter: the vent's length for the box's tuning, its length
  // with the end corrections and its first pipe resonance c / (2 Leff); of a
  // bandpass its front chamber's vent, and of a 6th-order one its rear
  // chamber's vent beside it.
  std::optional<double> vent_length_m, vent_effective_length_m, pipe_resonance_hz;
  std::optional<double> rear_vent_length_m, rear_vent_effective_length_m, rear_pipe_resonance_hz;
  // The Linkwitz transform's circuit and digital biquad.
  std::optional<LinkwitzParts> linkwitz_parts;
  std::optional<Biquad> linkwitz_biquad;
  double sample_rate_hz = 0;  // the biquad's
  // What a builder should look at: a pipe resonance near the passband, vent
  // air speed where port noise begins, a vent too short for its diameter.
  std::vector<std::string> warnings;

  // The highest frequency of the grid's range at which |H * E| is at or
  // below -3, -6, -10 dB, to 0.001 Hz (a narrow dip is ripple, see
  // true_cutoff.h); none when the cut-off lies outside the range: above it
  // when the response is below the level at the range's top, below it when
  // the response is above the level everywhere.
  std::optional<double> f3_hz, f6_hz, f10_hz;
  CutoffBeyond f3_beyond = CutoffBeyond::kNo, f6_beyond = CutoffBeyond::kNo, f10_beyond = CutoffBeyond::kNo;
  // Of a bandpass, whose levels are taken below its peak: f3_hz, f6_hz and
  // f10_hz are the lower cut-offs (the nearest below the peak), these the
  // upper ones.
  bool bandpass = false;
  std::optional<double> f3_upper_hz, f6_upper_hz, f10_upper_hz;
  CutoffBeyond f3_upper_beyond = CutoffBeyond::kNo, f6_upper_beyond = CutoffBeyond::kNo,
               f10_upper_beyond = CutoffBeyond::kNo;
  // The largest excursion and vent speed on the grid, and where.
  std::optional<double> max_excursion_mm, max_excursion_hz;
  std::optional<double> max_vent_velocity_m_s, max_vent_velocity_hz;
  std::optional<double> max_radiator_excursion_mm, max_radiator_excursion_hz;
  std::optional<double> max_rear_vent_velocity_m_s, max_rear_vent_velocity_hz;
};

// Refuses an input value that is not a finite number above 0, and options it
// cannot honour (a bad grid, power, diameter, Le or leakage Q, a vent
// diameter without a power or for a closed box), naming it; `out` is then
// left as it was, and `field`, if given, gets the request's field at fault.
Status Analyze(const AnalysisInput& in, const AnalysisOptions& options, Analysis* out, DesignField* field = nullptr);

// The same from a design state with completed driver values.
Status AnalyzeDesign(const DesignState& d, const AnalysisOptions& options, Analysis* out, DesignField* field = nullptr);

}  // namespace sono

#endif  // MODEL_ANALYSIS_H_
