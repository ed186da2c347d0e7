#include "model/box_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "model/analysis.h"
#include "model/analysis_input.h"
#include "model/bandpass_design.h"
#include "model/box_circuit.h"
#include "model/design_request.h"
#include "model/enclosure.h"
#include "model/simulation.h"
#include "model/true_cutoff.h"
#include "model/units.h"
#include "records/number_format.h"

namespace sono {

namespace {

constexpr double kPi = std::numbers::pi;
const double kSqrt2 = std::sqrt(2.0);
const double kDbPerNeper = 20 / std::log(10.0);
// The rows of a design: whole hertz from 10 to 200.
constexpr int kRowsFromHz = 10;
constexpr int kRowsToHz = 200;
// The search's smallest box, as a part of the largest allowed.
constexpr double kSmallestBoxShare = 0.01;
// The search stops when its steps are this small (ln of the volume and of
// the tuning: 0.2 %).
constexpr double kStepResolution = 2e-3;

// The SPL of the largest drive the limits allow: `spl_db` at some drive and
// each limit as a ratio of its drive to that one. A tie goes to the first
// (the power rating, as in the design model).
template <size_t N>
void ApplyLimits(double spl_db, const std::array<std::pair<SplLimit, double>, N>& ratios, int count,
                 BoxFigures* f) {
  SplLimit limit = ratios[0].first;
  double ratio = ratios[0].second;
  for (int i = 1; i < count; ++i) {
    if (ratios[i].second < ratio) {
      ratio = ratios[i].second;
      limit = ratios[i].first;
    }
  }
  f->spl_db = spl_db + kDbPerNeper * std::log(ratio);
  f->limit = limit;
}

double VentDiameterM(const BoxGoal& goal, double vb_m3, double fb_hz) {
  return goal.vent_diameter_m ? *goal.vent_diameter_m : LargestFittingVentM(vb_m3, fb_hz);
}

// How far a box misses the goal: 0 when it meets it, more the further off.
double Violation(const BoxFigures& f, const BoxGoal& goal) {
  double v = f.f3_above_rows ? 1 : 0;
  if (goal.f3_max_hz && f.f3_hz && *f.f3_hz > *goal.f3_max_hz) v += (*f.f3_hz - *goal.f3_max_hz) / *goal.f3_max_hz;
  if (f.hump_db > kMaxHumpDb && f.kind != EnclosureKind::kBandpass4) v += (f.hump_db - kMaxHumpDb) / 6;
  if (goal.spl_db && f.spl_db && *f.spl_db < *goal.spl_db) v += (*goal.spl_db - *f.spl_db) / 6;
  return v;
}

// Whether a designed box's violation meets the goal: the analyses the
// answer comes from and the search's trials agree only to rounding.
bool Meets(double violation) { return violation <= 1e-9; }

// The f3 of a response above -3 dB down to the rows' lowest frequency is
// lower than any found, one above the rows higher.
double F3Key(const BoxFigures& f) { return f.f3_above_rows ? 1e9 : f.f3_hz.value_or(-1); }

// The response at the top of the rows at or below -3 dB: its f3 lies above
// them (the cut-off search then gives the top itself or none).
void MarkAboveRows(double top_db, BoxFigures* f) {
  if (top_db > -3) return;
  f->f3_above_rows = true;
  f->f3_hz.reset();
}

// Lower is better.
std::array<double, 2> Key(const BoxFigures& f, RankOrder by) {
  switch (by) {
    case RankOrder::kF3: return {F3Key(f), f.vb_ft3};
    case RankOrder::kSpl: return {-f.spl_db.value_or(-1e9), F3Key(f)};
    case RankOrder::kSize: return {f.vb_ft3, F3Key(f)};
    case RankOrder::kFlat: return {std::round(10 * f.hump_db), F3Key(f)};
  }
  return {0, 0};
}

// What the search minimises among boxes that meet the goal: the order's
// figure, with the next one's as a tie-breaker too small to trade against it.
double Objective(const BoxFigures& f, RankOrder by) {
  switch (by) {
    case RankOrder::kF3: return F3Key(f);
    case RankOrder::kSpl: return -f.spl_db.value_or(-1e9) + 1e-6 * F3Key(f);
    case RankOrder::kSize: return f.vb_ft3 * (1 + 1e-6 * F3Key(f));
    case RankOrder::kFlat: return f.hump_db + 1e-3 * F3Key(f);
  }
  return 0;
}

struct Scored {
  BoxFigures figures;
  double violation = 1e300;
  double objective = 0;
};

// Nearer the goal, or as near and better.
bool Nearer(const Scored& a, const Scored& b) {
  if (a.violation > 0 || b.violation > 0) return a.violation < b.violation;
  return a.objective < b.objective;
}

// The boxes of one driver and kind on the design's circuit, for the search:
// the same input, circuit and cut-off search as the analysis, evaluated only
// where the goal looks. A search comes back to boxes it has tried (its
// pattern steps back, a volume's tunings are searched again for another
// order): each box is evaluated to the end once, and no further than it
// takes to see it behind the best box so far.
class Trials {
 public:
  Trials(const DesignState& driver, EnclosureKind kind, const BoxGoal& goal) : kind_(kind), goal_(goal) {
    DesignState d = driver;
    d.SystemOrder = KindOrder(kind);
    d.Vb = 1;
    d.Fb = 30;
    status_ = AnalysisInputFromDesign(d, &in_);
  }

  // Why the driver gives no boxes of this kind, if it does not.
  const Status& status() const { return status_; }

  // With a `rival`, a box that cannot be nearer the goal than it may come
  // back unfinished, and not nearer than it.
  Scored At(float vb_ft3, float fb_hz, RankOrder by, const Scored* rival = nullptr) {
    const uint64_t key = uint64_t{std::bit_cast<uint32_t>(vb_ft3)} << 32 | std::bit_cast<uint32_t>(fb_hz);
    auto it = tried_.find(key);
    if (it == tried_.end()) {
      Scored s;
      if (!Evaluate(vb_ft3, fb_hz, by, rival, &s)) return s;
      it = tried_.emplace(key, s).first;
    }
    Scored s = it->second;
    s.objective = Objective(s.figures, by);
    return s;
  }

 private:
  // The box's figures and violation, the SPL first, then f3, then the hump;
  // false when after one of them it is already no nearer than `rival`. The
  // figures still to come count as the most favourable they can be (no
  // hump, f3 none above the rows' lowest), and each can only add to the
  // violation and to the objective: the violation is a sum of terms never
  // negative, the objective grows with f3 and the hump alike, and a rounded
  // sum or product by a positive factor never falls as a term grows.
  bool Evaluate(float vb_ft3, float fb_hz, RankOrder by, const Scored* rival, Scored* s) const {
    AnalysisInput in = in_;
    in.vb_m3 = vb_ft3 * kCubicMetresPerFt3;
    if (kind_ == EnclosureKind::kVented) in.fb_hz = fb_hz;
    // The circuit the analysis builds for the design with no other settings:
    // no losses beside the leak, no filters.
    CircuitSettings settings;
    settings.leakage_q = in.default_leakage_q;
    const BoxCircuit circuit(in, settings);
    auto response_power = [&circuit](double hz) { return circuit.LosslessPower(hz); };
    BoxFigures& f = s->figures;
    f.kind = kind_;
    f.vb_ft3 = vb_ft3;
    f.fb_hz = kind_ == EnclosureKind::kVented ? fb_hz : 0;
    auto behind_rival = [&] {
      if (!rival) return false;
      s->violation = Violation(f, goal_);
      s->objective = Objective(f, by);
      return !Nearer(*s, *rival);
    };

    if (kind_ == EnclosureKind::kVented) f.vent_diameter_m = VentDiameterM(goal_, in.vb_m3, in.fb_hz);
    if (goal_.at_hz) {
      // Everything per rms volt at the driver.
      const CircuitPoint p = circuit.At(*goal_.at_hz);
      const double k = circuit.passband_pressure_pa_per_v() / kReferencePressurePa;
      std::array<std::pair<SplLimit, double>, 4> ratios;
      int n = 0;
      ratios[n++] = {SplLimit::kPowerRating, std::sqrt(in.power_rating_w * in.re_ohm)};
      if (goal_.input_power_w) ratios[n++] = {SplLimit::kInputPower, std::sqrt(*goal_.input_power_w * in.re_ohm)};
      ratios[n++] = {SplLimit::kXmax, in.xmax_m / (kSqrt2 * p.excursion_m_per_v)};
      if (kind_ == EnclosureKind::kVented) {
        const double area = 0.25 * kPi * f.vent_diameter_m * f.vent_diameter_m;
        ratios[n++] = {SplLimit::kVentSpeed, kMaxVentSpeedMS * area / (kSqrt2 * p.vent_flow_m3_s_per_v)};
      }
      ApplyLimits(kDbPerNeper * std::log(k * p.box_gain), ratios, n, &f);
      if (behind_rival()) return false;
    }

    // The cut-off search samples the response densely from the top of the
    // rows down to f3; the rows' largest level above f3 is at the whole hertz
    // next to the largest sample.
    double peak = 0, peak_hz = kRowsToHz;
    auto power = [&](double hz) {
      const double p = response_power(hz);
      if (p > peak) {
        peak = p;
        peak_hz = hz;
      }
      return p;
    };
    const double level[] = {-3};
    Cutoff f3;
    FindTrueCutoffs(power, kRowsFromHz, kRowsToHz, level, &f3, 1);
    f.f3_hz = f3.hz;
    if (f3.beyond == CutoffBeyond::kAbove) MarkAboveRows(-3, &f);
    if (behind_rival()) return false;

    double rows_peak = 0;
    const int from = std::max(kRowsFromHz, static_cast<int>(peak_hz) - 2);
    const int to = std::min(kRowsToHz, static_cast<int>(peak_hz) + 3);
    for (int hz = from; hz <= to; ++hz) rows_peak = std::max(rows_peak, response_power(hz));
    // Below f3 the scan did not look: a narrow peak at the tuning can stand
    // there above a wide sag.
    const int below = f3.hz ? static_cast<int>(*f3.hz) : f3.beyond == CutoffBeyond::kAbove ? kRowsToHz : 0;
    for (int hz = kRowsFromHz; hz <= below; ++hz) rows_peak = std::max(rows_peak, response_power(hz));
    f.hump_db = std::max(0.0, 0.5 * kDbPerNeper * std::log(rows_peak));
    s->violation = Violation(f, goal_);
    return true;
  }

  EnclosureKind kind_;
  const BoxGoal& goal_;
  AnalysisInput in_;
  Status status_ = Status::Ok();
  // By the bits of the volume and the tuning.
  std::unordered_map<uint64_t, Scored> tried_;
};

// The point of the line from `lo` to `hi` (ln of a volume or tuning) nearest
// the goal: a coarse grid with `seeds` among it, then a pattern search from
// the best, its step halved whenever neither neighbour is nearer. With
// `any_that_meets` it ends at the first point that meets the goal.
// `at(x, best)` scores the point x; a point not nearer than `best` may be
// scored only as far as it takes to see that.
template <typename At>
Scored OnLine(double lo, double hi, int grid, std::initializer_list<double> seeds, bool any_that_meets, At at) {
  Scored best;
  double best_x = hi;
  auto consider = [&](double x) {
    const Scored s = at(x, best);
    if (!Nearer(s, best)) return false;
    best = s;
    best_x = x;
    return any_that_meets && best.violation == 0;
  };
  for (double x : seeds) {
    if (std::isfinite(x) && consider(std::clamp(x, lo, hi))) return best;
  }
  if (hi <= lo) return best;
  for (int j = 0; j < grid; ++j) {
    if (consider(lo + (hi - lo) * j / (grid - 1))) return best;
  }
  for (double step = (hi - lo) / (2 * (grid - 1)); step > kStepResolution;) {
    const double up = std::min(best_x + step, hi), down = std::max(best_x - step, lo);
    const double before = best_x;
    if (up != before && consider(up)) return best;
    if (best_x == before && down != before && consider(down)) return best;
    if (best_x == before) step /= 2;
  }
  return best;
}

// The tuning of a vented box of `vb_ft3` nearest the goal, over the tunings
// the design model takes (a closed box has none to search).
Scored BestTuning(Trials& trials, EnclosureKind kind, float vb_ft3, RankOrder by,
                  const std::array<double, 3>& seeds_hz, bool any_that_meets = false) {
  if (kind == EnclosureKind::kClosed) return trials.At(vb_ft3, 0, by);
  auto at = [&](double lf, const Scored& rival) {
    return trials.At(vb_ft3, std::clamp(static_cast<float>(std::exp(lf)), kLowestTuningHz, kHighestTuningHz), by,
                     &rival);
  };
  // A seed of 0 Hz is none.
  auto ln = [](double hz) { return hz > 0 ? std::log(hz) : NAN; };
  return OnLine(std::log(kLowestTuningHz), std::log(kHighestTuningHz), 9,
                {ln(seeds_hz[0]), ln(seeds_hz[1]), ln(seeds_hz[2])}, any_that_meets, at);
}

// The box nearest the goal with a volume from vb_lo to vb_hi. A closed box
// is searched over its volume. A vented box is tuned for the goal at the
// largest volume, then at halves of it while they do better (a driver of
// low Q can be flatter in less room); the driver's ideal alignment is tried
// too when it fits, so the box found is never worse than that. The smallest box that meets the goal is bisected for between
// the two ends.
Scored Search(Trials& trials, const DesignState& driver, EnclosureKind kind, float vb_lo, float vb_hi, RankOrder by,
              std::optional<double> at_hz) {
  const double ideal_fb = driver.DefaultFb, ideal_vb = driver.DefaultVb;
  const double goal_hz = at_hz.value_or(0);
  // The ideal alignment's tuning scaled by the square root of the volumes
  // keeps its shape roughly in another box.
  auto best_at = [&](float vb, RankOrder order, bool any) {
    return BestTuning(trials, kind, vb, order, {ideal_fb, ideal_fb * std::sqrt(ideal_vb / vb), goal_hz}, any);
  };
  const double lv_lo = std::log(vb_lo), lv_hi = std::log(vb_hi);
  auto volume = [](double lv) { return static_cast<float>(std::exp(lv)); };
  if (by != RankOrder::kSize) {
    Scored best;
    if (kind == EnclosureKind::kClosed) {
      best = OnLine(lv_lo, lv_hi, 8, {std::log(ideal_vb)}, false,
                    [&](double lv, const Scored& rival) {
                      return trials.At(std::clamp(volume(lv), vb_lo, vb_hi), 0, by, &rival);
                    });
    } else {
      best = best_at(vb_hi, by, false);
      for (float vb = 0.5f * vb_hi; vb >= vb_lo; vb *= 0.5f) {
        const Scored half = best_at(vb, by, false);
        if (!Nearer(half, best)) break;
        best = half;
      }
      if (vb_lo < vb_hi && ideal_vb < vb_hi && ideal_fb >= kLowestTuningHz && ideal_fb <= kHighestTuningHz) {
        const Scored ideal = trials.At(static_cast<float>(ideal_vb), static_cast<float>(ideal_fb), by, &best);
        if (Nearer(ideal, best)) best = ideal;
      }
    }
    return best;
  }
  // The smallest box that meets the goal, to 0.2 %; its tuning for the
  // lowest f3.
  if (best_at(vb_hi, RankOrder::kF3, true).violation > 0 || vb_lo >= vb_hi) {
    return best_at(vb_hi, RankOrder::kF3, false);
  }
  if (best_at(vb_lo, RankOrder::kF3, true).violation == 0) return best_at(vb_lo, RankOrder::kF3, false);
  double missing = lv_lo, meeting = lv_hi;
  while (meeting - missing > kStepResolution) {
    const double mid = 0.5 * (missing + meeting);
    if (best_at(volume(mid), RankOrder::kF3, true).violation == 0) {
      meeting = mid;
    } else {
      missing = mid;
    }
  }
  return best_at(std::min(volume(meeting), vb_hi), RankOrder::kF3, false);
}

std::string OneDecimal(double v) { return NumberDigits(std::round(10 * v) / 10); }

// "needs 62 litres", "needs 2.19 ft^3": the volume rounded up.
std::string Needs(float vb_ft3, bool litres) {
  if (litres) return "needs " + NumberDigits(std::ceil(vb_ft3 / kLitresToFt3 - 1e-6)) + " litres";
  return "needs " + NumberDigits(std::ceil(100.0 * vb_ft3 - 1e-6) / 100) + " ft^3";
}

// Why the box nearest the goal misses it: the SPL first, then the cut-off,
// then the hump; "misses the goal" when none of them shows why.
std::string MissedBy(const BoxFigures& f, const BoxGoal& goal) {
  if (goal.spl_db && f.spl_db && *f.spl_db < *goal.spl_db && f.limit) {
    return std::string(SplLimitName(*f.limit)) + " reached at " + NumberDigits(*goal.at_hz) + " Hz";
  }
  if (f.f3_above_rows) return "f3 above 200 Hz";
  if (goal.f3_max_hz && f.f3_hz && *f.f3_hz > *goal.f3_max_hz) return "f3 at best " + OneDecimal(*f.f3_hz) + " Hz";
  if (f.hump_db > kMaxHumpDb && f.kind != EnclosureKind::kBandpass4) return "a hump of " + OneDecimal(f.hump_db) + " dB at best";
  return "misses the goal";
}


// The single design of `request` on `driver`, its refusal as sonosim words it.
Status DesignOn(const DesignState& driver, const DesignRequest& request, Design* out) {
  if (std::optional<Refusal> r = MakeDesignOn(driver, request, out)) return Status::Error(r->Text(Face::kSonosim));
  return Status::Ok();
}

// The SPL at the goal's frequency of a design's analysis there, with each
// limit scaled from its drive: the power rating, the amplifier's power, Xmax
// and, with a vent, its air speed (of two vents the faster).
void LimitsAt(const DesignState& d, const Analysis& a, const BoxGoal& goal, bool vent, BoxFigures* f) {
  std::array<std::pair<SplLimit, double>, 5> ratios;
  int n = 0;
  ratios[n++] = {SplLimit::kPowerRating, std::sqrt(d.PowerRating / a.driver_power_w[0])};
  if (goal.input_power_w) ratios[n++] = {SplLimit::kInputPower, 1.0};
  ratios[n++] = {SplLimit::kXmax, d.XmaxIn * kMetresPerIn * 1000 / a.excursion_mm[0]};
  if (vent) {
    double speed = a.vent_velocity_m_s[0];
    if (!a.rear_vent_velocity_m_s.empty()) speed = std::max(speed, a.rear_vent_velocity_m_s[0]);
    ratios[n++] = {SplLimit::kVentSpeed, kMaxVentSpeedMS / speed};
  }
  if (!a.radiator_excursion_mm.empty() && goal.radiator.pr_xmax_mm) {
    ratios[n++] = {SplLimit::kRadiatorXmax, *goal.radiator.pr_xmax_mm / a.radiator_excursion_mm[0]};
  }
  ApplyLimits(a.spl_db[0], ratios, n, f);
}

// The ripples the bandpass design helper takes.
constexpr double kBandpassRipplesDb[] = {0, 0.35, 1.25};

// The bandpass of the design helper's box `bp`, through the design request
// as a single design of it gives it: a 4th-order one designed from
// `ripple_db` (--box bandpass4 --bp-ripple), or with `fr_hz` a 6th-order one
// of the helper's chambers, its front vent at the helper's tuning and its
// rear vent at fr_hz (--box bandpass6 --vr --vf --fr --ff). Its vents the
// goal's or the largest that fits each chamber (of two the narrower);
// `peak_db` the highest level of its rows.
Status EvaluateBandpass(const DesignState& driver, const Bandpass4Design& bp, double ripple_db,
                        std::optional<double> fr_hz, const BoxGoal& goal, BoxFigures* out, double* peak_db) {
  const EnclosureKind kind = fr_hz ? EnclosureKind::kBandpass6 : EnclosureKind::kBandpass4;
  DesignRequest request;
  request.enclosure.kind = kind;
  double vent_m = VentDiameterM(goal, bp.vf_m3, bp.fb_hz);
  if (fr_hz) {
    request.enclosure.vr_ft3 = bp.vr_m3 / kCubicMetresPerFt3;
    request.enclosure.vf_ft3 = bp.vf_m3 / kCubicMetresPerFt3;
    request.enclosure.fr_hz = *fr_hz;
    request.enclosure.ff_hz = bp.fb_hz;
    vent_m = std::min(vent_m, VentDiameterM(goal, bp.vr_m3, *fr_hz));
  } else {
    request.enclosure.bp_ripple_db = ripple_db;
  }
  request.analysis.wanted = true;
  const double power_w = goal.input_power_w.value_or(driver.PowerRating);
  if (goal.at_hz) {
    request.analysis.input_power_w = power_w;
    request.analysis.vent_diameter_in = vent_m / kMetresPerIn;
  }
  Design design;
  if (Status s = DesignOn(driver, request, &design); !s.ok()) return s;
  const Analysis& rows = design.analysis;
  BoxFigures f;
  f.kind = kind;
  f.vr_ft3 = design.enclosure->vb_m3 / kCubicMetresPerFt3;
  f.vf_ft3 = design.enclosure->vf_m3 / kCubicMetresPerFt3;
  f.vb_ft3 = static_cast<float>(f.vr_ft3 + f.vf_ft3);
  f.fb_hz = static_cast<float>(fr_hz ? design.enclosure->ff_hz : design.enclosure->fb_hz);
  if (fr_hz) {
    f.fr_hz = design.enclosure->fr_hz;
    f.ff_hz = design.enclosure->ff_hz;
  }
  f.bp_ripple_db = ripple_db;
  f.f3_hz = rows.f3_hz;
  f.f3_upper_hz = rows.f3_upper_hz;
  if (rows.f3_beyond == CutoffBeyond::kAbove) MarkAboveRows(-3, &f);
  // A 6th-order box's hump is set by the caller, against its 4th-order box.
  f.hump_db = bp.ripple_db;
  *peak_db = *std::max_element(rows.response_db.begin(), rows.response_db.end());
  f.vent_diameter_m = vent_m;
  if (goal.at_hz) {
    request.analysis.grid = FrequencyGrid::Linear(*goal.at_hz, *goal.at_hz, 1);
    Design at;
    if (Status s = DesignOn(driver, request, &at); !s.ok()) return s;
    LimitsAt(at.d, at.analysis, goal, true, &f);
  }
  *out = f;
  return Status::Ok();
}

// The box of `vb_ft3` with the goal's radiator tuned to `fb_hz` by its added
// mass, through the design request as a single design of it (--box
// passive-radiator --vb VB --pr-fb FB) gives it.
Status EvaluatePassiveRadiator(const DesignState& driver, float vb_ft3, float fb_hz, const BoxGoal& goal,
                               BoxFigures* out) {
  DesignRequest request;
  request.enclosure = goal.radiator;
  request.enclosure.kind = EnclosureKind::kPassiveRadiator;
  request.enclosure.vb_ft3 = vb_ft3;
  request.enclosure.pr_fb_hz = fb_hz;
  request.analysis.wanted = true;
  Design design;
  if (Status s = DesignOn(driver, request, &design); !s.ok()) return s;
  const Analysis& rows = design.analysis;
  BoxFigures f;
  f.kind = EnclosureKind::kPassiveRadiator;
  f.vb_ft3 = vb_ft3;
  f.fb_hz = fb_hz;
  f.f3_hz = rows.f3_hz;
  f.hump_db = std::max(0.0, *std::max_element(rows.response_db.begin(), rows.response_db.end()));
  MarkAboveRows(rows.response_db.back(), &f);
  if (goal.at_hz) {
    request.analysis.grid = FrequencyGrid::Linear(*goal.at_hz, *goal.at_hz, 1);
    request.analysis.input_power_w = goal.input_power_w.value_or(driver.PowerRating);
    Design at;
    if (Status s = DesignOn(driver, request, &at); !s.ok()) return s;
    LimitsAt(at.d, at.analysis, goal, false, &f);
  }
  *out = f;
  return Status::Ok();
}

// The rear tunings a 6th-order bandpass of the helper's box `bp` is tried
// at: from 10 Hz up to the helper's lower corner, evenly on a log scale.
std::vector<double> RearTunings(const Bandpass4Design& bp) {
  constexpr int kTunings = 6;
  std::vector<double> out;
  const double top = std::min(bp.lower_hz, 0.95 * bp.fb_hz);
  if (!(top > kLowestTuningHz)) return out;
  for (int i = 0; i < kTunings; ++i) out.push_back(kLowestTuningHz * std::pow(top / kLowestTuningHz, i / (kTunings - 1.0)));
  return out;
}

// Of the bandpass boxes made of the helper's boxes (one for each ripple; of
// the 6th order one for each rear tuning, its hump how far its response
// rises above the 4th-order box's) that fit the goal's volume (the two
// chambers together), the one nearest the goal; when none fits or the
// nearest misses it, the smallest box of them that would meet it is what the
// driver needs.
DesignedBox DesignBestBandpass(const DesignState& driver, const BoxGoal& goal, EnclosureKind kind) {
  DesignedBox result;
  result.figures.kind = kind;
  Scored best;
  bool fits = false;
  std::optional<float> smallest_meeting, smallest;
  std::string refused;
  for (double ripple : kBandpassRipplesDb) {
    Bandpass4Design bp;
    if (Status s = DesignBandpass4(driver.Fs, driver.Qts, driver.VasFt3 * kCubicMetresPerFt3, ripple, std::nullopt, &bp);
        !s.ok()) {
      if (refused.empty()) refused = s.message();
      continue;
    }
    BoxFigures fourth;
    double fourth_peak_db = 0;
    if (Status s = EvaluateBandpass(driver, bp, ripple, std::nullopt, goal, &fourth, &fourth_peak_db); !s.ok()) {
      if (refused.empty()) refused = s.message();
      continue;
    }
    std::vector<std::optional<double>> rear{std::nullopt};
    if (kind == EnclosureKind::kBandpass6) {
      const std::vector<double> tunings = RearTunings(bp);
      rear.assign(tunings.begin(), tunings.end());
    }
    for (const std::optional<double>& fr_hz : rear) {
      BoxFigures f = fourth;
      if (fr_hz) {
        double peak_db = 0;
        if (Status s = EvaluateBandpass(driver, bp, ripple, fr_hz, goal, &f, &peak_db); !s.ok()) {
          if (refused.empty()) refused = s.message();
          continue;
        }
        f.hump_db = std::max(0.0, peak_db - fourth_peak_db);
      }
      Scored scored{f, Violation(f, goal), Objective(f, goal.by)};
      if (f.vb_ft3 <= goal.vb_ft3) {
        if (!fits || Nearer(scored, best)) best = scored;
        fits = true;
      } else {
        if (!smallest || f.vb_ft3 < *smallest) smallest = f.vb_ft3;
        if (Meets(scored.violation) && (!smallest_meeting || f.vb_ft3 < *smallest_meeting)) smallest_meeting = f.vb_ft3;
      }
    }
  }
  if (fits) {
    result.figures = best.figures;
    result.meets = Meets(best.violation);
    if (result.meets) return result;
    if (smallest_meeting) {
      result.reason = Needs(*smallest_meeting, goal.litres);
    } else {
      result.reason = MissedBy(best.figures, goal);
    }
    return result;
  }
  if (smallest_meeting || smallest) {
    result.reason = Needs(smallest_meeting.value_or(*smallest), goal.litres);
  } else {
    result.reason = refused.empty() ? "cannot be designed" : refused;
  }
  return result;
}

// The box of the ranking's radiator: the volume of the best vented box, at
// the radiator's tuning nearest the goal.
DesignedBox DesignBestPassiveRadiator(const DesignState& driver, const BoxGoal& goal) {
  DesignedBox vented = DesignBestBox(driver, EnclosureKind::kVented, goal);
  DesignedBox result;
  result.figures.kind = EnclosureKind::kPassiveRadiator;
  if (vented.figures.vb_ft3 <= 0) {
    result.reason = vented.reason;
    return result;
  }
  // The tunings the radiator reaches in that box, the vent's first: the
  // one nearest the goal.
  Scored best;
  bool any = false;
  std::string refused;
  const float vb = vented.figures.vb_ft3;
  std::vector<float> tunings{vented.figures.fb_hz};
  for (int i = 0; i < 25; ++i) {
    tunings.push_back(static_cast<float>(kLowestTuningHz * std::pow(kHighestTuningHz / kLowestTuningHz, i / 24.0)));
  }
  for (float fb : tunings) {
    BoxFigures f;
    if (Status s = EvaluatePassiveRadiator(driver, vb, fb, goal, &f); !s.ok()) {
      if (refused.empty()) refused = s.message();
      continue;
    }
    const Scored scored{f, Violation(f, goal), Objective(f, goal.by)};
    if (!any || Nearer(scored, best)) best = scored;
    any = true;
  }
  if (!any) {
    result.reason = refused;
    return result;
  }
  result.figures = best.figures;
  result.meets = Meets(best.violation);
  if (!result.meets) result.reason = MissedBy(result.figures, goal);
  return result;
}

}  // namespace

std::optional<EnclosureKind> EnclosureKindNamed(const std::string& name) {
  for (int k = 0; k < kEnclosureKinds; ++k) {
    if (name == KindName(static_cast<EnclosureKind>(k))) return static_cast<EnclosureKind>(k);
  }
  return std::nullopt;
}

bool VentedKind(EnclosureKind kind) { return kind == EnclosureKind::kVented || IsBandpass(kind); }

float KindOrder(EnclosureKind kind) { return kind == EnclosureKind::kClosed ? 2.0f : 4.0f; }

const char* RankOrderName(RankOrder order) {
  switch (order) {
    case RankOrder::kF3: return "f3";
    case RankOrder::kSpl: return "spl";
    case RankOrder::kSize: return "size";
    case RankOrder::kFlat: return "flat";
  }
  return "";
}

std::optional<RankOrder> RankOrderNamed(const std::string& name) {
  for (RankOrder o : {RankOrder::kF3, RankOrder::kSpl, RankOrder::kSize, RankOrder::kFlat}) {
    if (name == RankOrderName(o)) return o;
  }
  return std::nullopt;
}

const char* SplLimitName(SplLimit limit) {
  switch (limit) {
    case SplLimit::kXmax: return "Xmax";
    case SplLimit::kPowerRating: return "power rating";
    case SplLimit::kInputPower: return "input power";
    case SplLimit::kVentSpeed: return "vent speed";
    case SplLimit::kRadiatorXmax: return "radiator Xmax";
  }
  return "";
}

double LargestFittingVentM(double vb_m3, double fb_hz) {
  const double edge = std::cbrt(vb_m3);
  const double height = 1.62 * edge, depth = 0.62 * edge;
  // length + d = c^2 (pi d^2 / 4) / (wb^2 Vb) - 0.732 d + d = height.
  const double wb = 2 * kPi * fb_hz;
  const double k = kSpeedOfSoundMS * kSpeedOfSoundMS * kPi / (4 * wb * wb * vb_m3);
  const double b = 1 - 0.732;
  const double d = (-b + std::sqrt(b * b + 4 * k * height)) / (2 * k);
  return std::min(d, 0.5 * depth);
}

bool BetterBox(const BoxFigures& a, const BoxFigures& b, RankOrder by) { return Key(a, by) < Key(b, by); }

Status EvaluateBox(const DesignState& driver, EnclosureKind kind, float vb_ft3, float fb_hz, const BoxGoal& goal,
                   BoxFigures* out) {
  const bool vented = kind == EnclosureKind::kVented;
  DesignRequest request;
  request.enclosure.order = KindOrder(kind);
  request.enclosure.vb_ft3 = vb_ft3;
  if (vented) request.enclosure.fb_hz = fb_hz;
  request.analysis.wanted = true;
  // The design's limits at the goal's frequency are read at one drive (the
  // amplifier's power, or the power rating) and each scaled from there.
  const double power_w = goal.input_power_w.value_or(driver.PowerRating);
  double vent_in = 0;
  if (vented) {
    vent_in = VentDiameterM(goal, vb_ft3 * kCubicMetresPerFt3, fb_hz) / kMetresPerIn;
    if (goal.at_hz) {
      request.analysis.input_power_w = power_w;
      request.analysis.vent_diameter_in = vent_in;
    }
  }
  Design design;
  if (Status s = DesignOn(driver, request, &design); !s.ok()) return s;
  const DesignState& d = design.d;
  const Analysis& rows = design.analysis;
  BoxFigures f;
  f.kind = kind;
  f.vb_ft3 = d.Vb;
  f.fb_hz = vented ? d.Fb : 0;
  f.f3_hz = rows.f3_hz;
  f.hump_db = std::max(0.0, *std::max_element(rows.response_db.begin(), rows.response_db.end()));
  MarkAboveRows(rows.response_db.back(), &f);
  f.vent_diameter_m = vent_in * kMetresPerIn;
  if (goal.at_hz) {
    // The same analysis of the same design, at the goal's frequency alone.
    AnalysisOptions at;
    at.grid = FrequencyGrid::Linear(*goal.at_hz, *goal.at_hz, 1);
    at.input_power_w = power_w;
    if (vented) at.vent_diameter_m = f.vent_diameter_m;
    Analysis a;
    if (Status s = AnalyzeDesign(d, at, &a); !s.ok()) return s;
    LimitsAt(d, a, goal, vented, &f);
  }
  *out = f;
  return Status::Ok();
}

DesignedBox DesignBestBox(const DesignState& driver, EnclosureKind kind, const BoxGoal& goal) {
  if (IsBandpass(kind)) return DesignBestBandpass(driver, goal, kind);
  if (kind == EnclosureKind::kPassiveRadiator) return DesignBestPassiveRadiator(driver, goal);
  DesignedBox result;
  result.figures.kind = kind;
  Trials trials(driver, kind, goal);
  if (!trials.status().ok()) {
    result.reason = trials.status().message();
    return result;
  }
  const float vb_hi = std::min(goal.vb_ft3, kLargestBoxFt3);
  // Down to a part of the largest, or to a quarter of the ideal box.
  const float vb_lo =
      goal.exact_vb ? vb_hi : static_cast<float>(std::min(kSmallestBoxShare * vb_hi, 0.25 * driver.DefaultVb));
  const Scored best = Search(trials, driver, kind, vb_lo, vb_hi, goal.by, goal.at_hz);
  if (Status s = EvaluateBox(driver, kind, best.figures.vb_ft3, best.figures.fb_hz, goal, &result.figures); !s.ok()) {
    result.reason = s.message();
    return result;
  }
  result.meets = Meets(Violation(result.figures, goal));
  if (result.meets) return result;
  if (vb_hi < kLargestBoxFt3) {
    const Scored need = Search(trials, driver, kind, vb_hi, kLargestBoxFt3, RankOrder::kSize, goal.at_hz);
    if (need.violation == 0) {
      result.reason = Needs(need.figures.vb_ft3, goal.litres);
      return result;
    }
  }
  result.reason = MissedBy(result.figures, goal);
  return result;
}

}  // namespace sono
