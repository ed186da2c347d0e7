// The one way into a design for every face of the model: a request holding
// everything a builder sets (the driver, the enclosure, the drive and the
// analysis options), and MakeDesign, which does every step (the driver
// loaded or typed, two drivers combined, the ideal alignment and its
// defaults, the Q values, the box and equalizer in sonomain's ranges, the
// simulation, the plots' figures and the analysis) or refuses, naming the
// field at fault by its stable id. The faces only fill the request from
// their options or JSON and print or send what comes back; each words the
// field its own way from the table in design_fields.h.
//
// Adding an enclosure kind: an enumerator of EnclosureKind with its name in
// design_fields.cc, its values as members of EnclosureRequest, their rows in
// the field table (with the kinds that use them), its checks in
// ChooseEnclosure or ChooseAnalysisEnclosure (design_request.cc) and its
// branches of the circuit.
// Adding a field: a DesignField enumerator, a member of the request and one row
// of the table; sonoweb reads every numeric row of the table by its JSON
// name, sonosim needs one line naming its option and help.
#ifndef MODEL_DESIGN_REQUEST_H_
#define MODEL_DESIGN_REQUEST_H_

#include <optional>
#include <string>

#include "model/analysis.h"
#include "model/design_fields.h"
#include "model/design_state.h"
#include "model/enclosure.h"
#include "model/frequency_grid.h"
#include "records/driver_record.h"

namespace sono {

enum class Mounting { kStandard = 1, kPushPull = 2, kIsobaric = 3 };
enum class Wiring { kParallel = 1, kSeries = 2 };

// The driver: a record of the database, by number or model number, or typed
// values in the record's units (Vas and Xmax also in litres and mm). Absent
// typed values take sonomain's defaults: Re 5.5, diameter 9.5 in, 75 W.
// Numbers are held as given; the single-precision design model takes them
// as singles.
struct DriverRequest {
  std::optional<int> record;
  std::optional<std::string> model_number;
  std::string database = "SPKRLIB";
  // Record `record` itself, already read from `database`: the file is not
  // read again (a ranking reads every record once).
  std::optional<DriverRecord> loaded;
  std::optional<double> fs_hz, vas_ft3, vas_l, qes, qms, qts, re_ohm, xmax_in, xmax_mm, piston_diameter_in, power_w;
  // Decimals of the typed Qts, for how closely Qes and Qms must agree.
  int qts_decimals = 0;
  // Texts of a typed driver (empty: sonomain's "DRIVER", "TEMPORARY").
  std::string manufacturer, model, comment;
  int count = 1;  // 1 or 2 identical drivers
  std::optional<Mounting> mounting;
  std::optional<Wiring> wiring;

  bool Typed() const;  // any typed value given
};

// The box and its equalizer. Today's kinds follow from the order: 2, 3 and
// 3.5 are closed boxes, 4, 5 and 6 vented; 3, 3.5, 5 and 6 have an
// equalizer. Absent values take the first-pass defaults of the driver.
struct EnclosureRequest {
  std::optional<double> order, vb_ft3, vb_l, fb_hz, eq_frequency_hz, eq_damping;
  // Another kind than the order's: a box with passive radiators (in vb_ft3
  // or vb_l, by default the ideal volume), or a bandpass box. These are the
  // analysis's alone, in double precision, with no order or equalizer.
  std::optional<EnclosureKind> kind;
  // A bandpass's rear and front chambers, a 6th-order's rear and front
  // vents (a 4th-order's vent is fb_hz).
  std::optional<double> vr_ft3, vr_l, vf_ft3, vf_l, fr_hz, ff_hz;
  // The radiator's datasheet values (Fs, Qms, Vas, or in their place its
  // moving mass, compliance and resistance; Sd and Xmax), the mass added to
  // each, how many (1 or 2); or, in place of the mass, the tuning it is to
  // give.
  std::optional<double> pr_fs_hz, pr_qms, pr_vas_l, pr_sd_cm2, pr_xmax_mm, pr_added_mass_g, pr_count, pr_fb_hz;
  std::optional<double> pr_mmp_g, pr_cmp_mm_per_n, pr_rmp_kg_s;
  // A 4th-order bandpass given neither chamber nor tuning is designed for
  // this ripple (0, 0.35 or 1.25 dB, by default 0) from this lower corner
  // (by default Fs).
  std::optional<double> bp_ripple_db, bp_lower_hz;
};

// What the analysis adds to a simulation. The drive and the losses are the
// analysis's: the design model's own rows stay those of the described design.
struct AnalysisRequest {
  bool wanted = false;  // without it only the design model's figures
  FrequencyGrid grid;   // 10 to 200 Hz in steps of 1 unless set
  // W at the equalizer's input: SPL, driver power, excursion, vent speed.
  std::optional<double> input_power_w;
  // A round vent's inside diameter, for the vent air speed (needs a power).
  std::optional<double> vent_diameter_in, vent_diameter_cm;
  // Several designs of one run share one vent diameter; a closed box among
  // them simply has no vent speed instead of being refused.
  bool vent_only_where_vented = false;
  std::optional<double> le_mh, leakage_q;
  // The voice coil's losses in series with Le: L2 shunted by R2 (mH, ohm), or
  // K (j w)^n (ohm s^n); each pair whole, one pair at most.
  std::optional<double> le_l2_mh, le_r2_ohm, le_k, le_n;
  // The box's absorption QA and vent loss QP (vented boxes); none: lossless.
  std::optional<double> absorption_q, vent_loss_q;
  AnalysisOptions::VentEnds vent_ends = AnalysisOptions::VentEnds::kOneEach;
  // The rows' maximum SPL and power with Xmax as the one-way peak of each
  // real cone, instead of the design model's.
  bool xmax_peak = false;
};

// What drives the driver: the amplifier's and cable's resistance, and the
// filters before the amplifier (a high-pass, a Linkwitz transform with the
// circuit's C2 and the sample rate of its digital biquad).
struct DriveRequest {
  std::optional<double> rg_ohm;
  std::optional<double> highpass_hz, highpass_q;
  std::optional<double> linkwitz_f0_hz, linkwitz_q0, linkwitz_fp_hz, linkwitz_qp;
  std::optional<double> linkwitz_c2_uf, sample_rate_hz;
};

struct DesignRequest {
  DriverRequest driver;
  EnclosureRequest enclosure;
  DriveRequest drive;
  AnalysisRequest analysis;
};

// A design as simulated: the design model's state with its results and
// plots' figures, and the analysis when it was asked for.
struct Design {
  DesignState d;
  EnclosureKind kind = EnclosureKind::kClosed;
  // The analysis's enclosure when it is none of the design model's (d then
  // holds the driver alone, without results).
  std::optional<Enclosure> enclosure;
  bool analysed = false;
  Analysis analysis;
};

// Every step from the request to the design; a refusal leaves `out` as it
// was in part or whole.
std::optional<Refusal> MakeDesign(const DesignRequest& request, Design* out);

// The driver alone up to its derived quantities, with the ideal alignment
// and the first-pass defaults set (what the ideal alignment shows).
std::optional<Refusal> PrepareDriver(const DriverRequest& request, DesignState* d);

// MakeDesign on a driver PrepareDriver gave, for many designs of one driver
// (sweeps, several designs); the request's driver is not read again.
std::optional<Refusal> MakeDesignOn(const DesignState& driver, const DesignRequest& request, Design* out);

// The analysis options and the drive alone, in their ranges and together:
// what every design of a run shares, checked once before them (MakeDesign
// checks them too).
std::optional<Refusal> CheckAnalysisRequest(const DesignRequest& request);

// The kind of enclosure an order gives.
EnclosureKind EnclosureOfOrder(float order);

}  // namespace sono

#endif  // MODEL_DESIGN_REQUEST_H_
