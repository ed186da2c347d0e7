// The best box of one kind for one driver: the volume (and for a vented box
// the tuning) that best meets a builder's goal within the limits given, found
// by a small search over the design's own analysis, or why no box of that
// kind meets them.
//
// A box is judged by the analysis of its design: the true -3 dB frequency
// on the rows' range (10 to 200 Hz), the hump (how far the response rises
// above the passband on the rows, 0 when it never does) and, at a chosen
// frequency, the SPL of the largest sine the driver takes there: Xmax as the
// one-way peak excursion, the power rating, the amplifier's power when one is
// given, and for a vented or bandpass box the air speed in its vent, each a
// limit. A bandpass's f3 is its lower cut-off and its hump the passband
// ripple it was designed for, which the 1 dB limit on humps leaves alone:
// the ripple is the design's own choice.
#ifndef MODEL_BOX_SEARCH_H_
#define MODEL_BOX_SEARCH_H_

#include <optional>
#include <string>

#include "model/design_fields.h"
#include "model/design_request.h"
#include "model/design_state.h"
#include "records/status.h"

namespace sono {

// The kinds of enclosure are the design request's (design_fields.h). Each
// has its own parameters to search (closed: the volume; vented: volume and
// tuning); a kind added to the request joins the ranking with its search in
// Search() and its enclosure values in EvaluateBox(). The ranking searches
// the design model's boxes (the first kModelBoxKinds), and takes for a
// 4th-order bandpass the box of the bandpass design helper
// (bandpass_design.h) of the passband ripple that best meets the goal. A
// 6th-order bandpass is such a helper's box with its rear chamber vented
// too (the front vent at the helper's tuning), at the rear tuning from 10 Hz
// to the helper's lower corner that best meets the goal; its hump is how far
// its response rises above that 4th-order box's, at most 1 dB as every
// box's but the 4th-order bandpass's. A passive-radiator box is the
// vented box found for the goal with the given radiator in place of the
// vent, its added mass the one that tunes the box alike.
std::optional<EnclosureKind> EnclosureKindNamed(const std::string& name);
// The system order of the kind's design: 2 closed, 4 vented.
float KindOrder(EnclosureKind kind);
// Whether the kind's box has a vent (vented, bandpass4, bandpass6).
bool VentedKind(EnclosureKind kind);

// What makes one box (and one driver) better than another: the lowest f3,
// the highest SPL at the goal's frequency, the smallest box, the flattest
// passband (the smallest hump to 0.1 dB, then the lowest f3).
enum class RankOrder { kF3, kSpl, kSize, kFlat };
const char* RankOrderName(RankOrder order);
std::optional<RankOrder> RankOrderNamed(const std::string& name);

// What stops the SPL at the goal's frequency.
enum class SplLimit { kXmax, kPowerRating, kInputPower, kVentSpeed, kRadiatorXmax };
// "Xmax", "power rating", "input power", "vent speed", "radiator Xmax".
const char* SplLimitName(SplLimit limit);

// A box is only taken when its response rises at most this far above the
// passband, and a vent's air at most this fast (peak), where port noise
// begins in most designs.
constexpr double kMaxHumpDb = 1;
constexpr double kMaxVentSpeedMS = 17;
// The design model takes boxes up to 20 ft^3 and vents tuned from 10 to 150 Hz.
constexpr float kLargestBoxFt3 = 20;
constexpr float kLowestTuningHz = 10;
constexpr float kHighestTuningHz = 150;

struct BoxGoal {
  // The box volume at most, or exactly.
  float vb_ft3 = kLargestBoxFt3;
  bool exact_vb = false;
  // Reasons name volumes in litres (else ft^3).
  bool litres = false;
  std::optional<double> f3_max_hz;
  // The SPL wanted at at_hz; at_hz alone reports the SPL reached there.
  std::optional<double> spl_db;
  std::optional<double> at_hz;
  // The amplifier's power, at most: a limit on the SPL.
  std::optional<double> input_power_w;
  // The vent's inside diameter; without it every vented box gets the
  // largest round vent that fits it (LargestFittingVentM).
  std::optional<double> vent_diameter_m;
  RankOrder by = RankOrder::kF3;
  // The passive radiator of every passive-radiator box: its pr_ values
  // without the added mass, which each box's tuning sets.
  EnclosureRequest radiator;
};

struct BoxFigures {
  EnclosureKind kind = EnclosureKind::kClosed;
  float vb_ft3 = 0;
  float fb_hz = 0;               // vented and bandpass4; a bandpass6's front vent
  // A bandpass's two chambers (vb_ft3 is their sum) and the ripple its
  // design helper was given; a bandpass6's two tunings as designed.
  double vr_ft3 = 0, vf_ft3 = 0, bp_ripple_db = 0, fr_hz = 0, ff_hz = 0;
  // None: above -3 dB down to 10 Hz, or, with f3_above_rows, still at or
  // below -3 dB at 200 Hz (no passband in the rows: never meets a goal).
  std::optional<double> f3_hz;
  bool f3_above_rows = false;
  // A bandpass's upper cut-off (f3_hz is its lower one); none above the rows.
  std::optional<double> f3_upper_hz;
  // A 4th-order bandpass's passband ripple; a 6th-order one's rise above
  // the 4th-order box it is made of.
  double hump_db = 0;
  std::optional<double> spl_db;  // with at_hz
  std::optional<SplLimit> limit;
  double vent_diameter_m = 0;    // with a vent only (both of a bandpass6)
};

struct DesignedBox {
  BoxFigures figures;
  bool meets = false;
  std::string reason;  // why not, when it does not meet the goal
};

// `driver` is a driver the design request prepared (PrepareDriver). The
// search tries boxes on the analysis's own circuit; the box found is then
// made through the design request with its analysis, and those are the
// figures returned.
DesignedBox DesignBestBox(const DesignState& driver, EnclosureKind kind, const BoxGoal& goal);

// The figures of one box of the driver, from its design through the design
// request and the analysis, as a single design of it gives them.
Status EvaluateBox(const DesignState& driver, EnclosureKind kind, float vb_ft3, float fb_hz, const BoxGoal& goal,
                   BoxFigures* out);

// True when `a` is better than `b` by `by` (ties are not better).
bool BetterBox(const BoxFigures& a, const BoxFigures& b, RankOrder by);

// The largest round vent a box of vb_m3 tuned to fb_hz holds: its length,
// with the end corrections of one flanged and one free end (0.732 d), leaves
// a diameter's room to the wall across the box's height, the box being of
// the proportions 1.62 : 1 : 0.62; and the vent at most half the box's depth
// wide.
double LargestFittingVentM(double vb_m3, double fb_hz);

}  // namespace sono

#endif  // MODEL_BOX_SEARCH_H_
