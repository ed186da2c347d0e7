#include "sonosim/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <set>

#include "model/box_search.h"
#include "records/number_format.h"

namespace sono {

namespace {

enum class Arg { kNone, kNumber, kText };

struct OptionDef {
  const char* name;
  const char* value;  // the value's name in the help, "" for a flag
  const char* help;
  std::function<Status(const std::string&, SimOptions*)> set;
  const char* short_name = "";  // "h" for -h beside --help
};

Status Bad(const std::string& name, const std::string& value, const std::string& wanted) {
  return Status::Error("--" + name + " " + value + ": " + wanted);
}

// A finite number; the empty text, which answers 0 at sonomain's prompts,
// is refused here.
std::function<Status(const std::string&, SimOptions*)> Number(const char* name,
                                                             std::optional<float> SimOptions::*field) {
  return [name, field](const std::string& text, SimOptions* o) {
    const std::optional<float> v = Trim(text).empty() ? std::nullopt : ParseNumber(text);
    if (!v || !std::isfinite(*v)) return Bad(name, text, "not a number");
    o->*field = *v;
    return Status::Ok();
  };
}

std::optional<double> ParseDouble(const std::string& text) {
  const std::string t = Trim(text);
  double v = 0;
  const char* begin = t.data() + (t.starts_with('+') ? 1 : 0);
  const std::from_chars_result r = std::from_chars(begin, t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A number above 0 (or, with `zero_too`, 0 or above), in double precision.
std::function<Status(const std::string&, SimOptions*)> Positive(const char* name,
                                                               std::optional<double> SimOptions::*field,
                                                               bool zero_too = false) {
  return [name, field, zero_too](const std::string& text, SimOptions* o) {
    const std::optional<double> v = ParseDouble(text);
    if (!v) return Bad(name, text, "not a number");
    if (zero_too ? *v < 0 : *v <= 0) return Bad(name, text, zero_too ? "must be 0 or more" : "must be above 0");
    o->*field = *v;
    return Status::Ok();
  };
}

// Any finite number; its range is the design's to check.
std::function<Status(const std::string&, SimOptions*)> AnyNumber(const char* name,
                                                                std::optional<double> SimOptions::*field) {
  return [name, field](const std::string& text, SimOptions* o) {
    const std::optional<double> v = ParseDouble(text);
    if (!v) return Bad(name, text, "not a number");
    o->*field = *v;
    return Status::Ok();
  };
}

// A file to write: any name but the empty one.
std::function<Status(const std::string&, SimOptions*)> FileName(const char* name,
                                                               std::optional<std::string> SimOptions::*field) {
  return [name, field](const std::string& text, SimOptions* o) {
    if (text.empty()) return Bad(name, "\"\"", "a file name");
    o->*field = text;
    return Status::Ok();
  };
}

// Numbers separated by commas.
bool NumberList(const std::string& text, std::vector<double>* out) {
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::optional<double> v =
        ParseDouble(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!v) return false;
    out->push_back(*v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::function<Status(const std::string&, SimOptions*)> Flag(bool SimOptions::*field) {
  return [field](const std::string&, SimOptions* o) {
    o->*field = true;
    return Status::Ok();
  };
}

int Decimals(const std::string& number) {
  const std::string t = Trim(number);
  const size_t dot = t.find('.');
  if (dot == std::string::npos) return 0;
  size_t end = dot + 1;
  while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
  return static_cast<int>(end - dot - 1);
}

constexpr PlotCurve kPlotCurves[] = {PlotCurve::kResponse, PlotCurve::kPhase,    PlotCurve::kGroupDelay,
                                     PlotCurve::kImpedance, PlotCurve::kSpl,     PlotCurve::kMaxSpl,
                                     PlotCurve::kExcursion, PlotCurve::kVelocity};

Status ParsePlotCurves(const std::string& text, SimOptions* o) {
  o->plot_curves.clear();
  std::set<PlotCurve> seen;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string name = Trim(text.substr(start, comma == std::string::npos ? comma : comma - start));
    bool found = false;
    for (PlotCurve c : kPlotCurves) {
      if (name != PlotCurveName(c)) continue;
      found = true;
      if (seen.insert(c).second) o->plot_curves.push_back(c);
    }
    if (!found) {
      return Bad("plot-curves", text,
                 "curves from response, phase, group-delay, impedance, spl, max-spl, excursion, velocity, "
                 "separated by commas");
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return Status::Ok();
}

// Texts separated by commas, each without blanks around it.
std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    names.push_back(Trim(text.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// An option the ranking alone has, read as its row of the ranking's table
// says into the ranking's input. The options it shares with a design are
// read as the design's.
std::function<Status(const std::string&, SimOptions*)> RankingOption(const char* name) {
  const RankOptionInfo* row = nullptr;
  for (const RankOptionInfo& r : RankOptionTable()) {
    if (r.sonosim == "--" + std::string(name)) row = &r;
  }
  return [name, row](const std::string& text, SimOptions* o) {
    RankInput& in = o->ranking;
    switch (row->value) {
      case RankValue::kVolume: {
        const std::optional<float> v = Trim(text).empty() ? std::nullopt : ParseNumber(text);
        if (!v || !std::isfinite(*v)) return Bad(name, text, "not a number");
        in.*row->number = *v;
        return Status::Ok();
      }
      case RankValue::kPositive:
      case RankValue::kNumber: {
        const std::optional<double> v = ParseDouble(text);
        if (!v) return Bad(name, text, "not a number");
        if (row->value == RankValue::kPositive && *v <= 0) return Bad(name, text, "must be above 0");
        in.*row->number = *v;
        return Status::Ok();
      }
      case RankValue::kText: in.*row->text = text; return Status::Ok();
      case RankValue::kList: in.*row->list = CommaList(text); return Status::Ok();
      case RankValue::kDesign: break;
    }
    return Status::Error("--" + std::string(name) + " is read as the design's");
  };
}

bool IsDesignKey(const std::string& key) {
  for (const char* k : {"order", "vb", "vb-l", "fb", "eq-frequency", "eq-damping", "label"}) {
    if (key == k) return true;
  }
  return IsEnclosureOption(key);
}

const std::vector<OptionDef>& OptionDefs();

// KEY=VALUE pairs separated by commas.
Status ParseDesign(const std::string& text, SimOptions* o) {
  DesignSpec design;
  std::string shown;
  std::set<std::string> keys;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string pair = text.substr(start, comma - start);
    start = comma + 1;
    const size_t eq = pair.find('=');
    const std::string key = Trim(pair.substr(0, eq));
    if (Trim(pair).empty() && comma == text.size() && !keys.empty()) break;  // a final comma
    const std::string wanted = "KEY=VALUE pairs separated by commas, keys from order, vb, vb-l, fb, "
                               "eq-frequency, eq-damping, label, box and the options of the enclosures "
                               "(vr, pr-fs, ...)";
    if (eq == std::string::npos) return Bad("design", "\"" + text + "\"", wanted);
    std::string value = pair.substr(eq + 1);
    if (key == "label") {
      // A label runs on over commas up to the next KEY=.
      while (start <= text.size()) {
        size_t next = text.find(',', start);
        if (next == std::string::npos) next = text.size();
        const std::string piece = text.substr(start, next - start);
        const std::string next_key = Trim(piece.substr(0, piece.find('=')));
        if (piece.find('=') != std::string::npos && IsDesignKey(next_key)) break;
        value += "," + piece;
        start = next + 1;
      }
    }
    if (!keys.insert(key).second) return Bad("design", "\"" + text + "\"", key + " is given twice");
    if (key == "label") {
      design.label = Trim(value);
      if (design.label.empty()) return Bad("design", "\"" + text + "\"", "the label is empty");
      continue;
    }
    const struct {
      const char* key;
      std::optional<float> DesignSpec::*field;
    } kKeys[] = {{"order", &DesignSpec::order},
                 {"vb", &DesignSpec::vb_ft3},
                 {"vb-l", &DesignSpec::vb_l},
                 {"fb", &DesignSpec::fb_hz},
                 {"eq-frequency", &DesignSpec::eq_frequency_hz},
                 {"eq-damping", &DesignSpec::eq_damping}};
    bool known = false;
    for (const auto& k : kKeys) {
      if (key != k.key) continue;
      known = true;
      const std::optional<float> v = Trim(value).empty() ? std::nullopt : ParseNumber(value);
      if (!v || !std::isfinite(*v)) return Bad("design", "\"" + text + "\"", key + "=" + value + " is not a number");
      design.*(k.field) = *v;
    }
    if (!known && IsEnclosureOption(key)) {
      // Checked as the option would be, and kept for the design's request.
      SimOptions probe;
      if (Status status = SetEnclosureOption(key, value, &probe); !status.ok()) {
        return Bad("design", "\"" + text + "\"", key + "=" + value + ": " + status.message());
      }
      design.enclosure.emplace_back(key, value);
      known = true;
    }
    if (!known) return Bad("design", "\"" + text + "\"", wanted);
    shown += (shown.empty() ? "" : " ") + key + "=" + Trim(value);
  }
  if (design.vb_ft3 && design.vb_l) return Bad("design", "\"" + text + "\"", "give vb or vb-l, not both");
  if (design.label.empty()) design.label = shown.empty() ? "design " + std::to_string(o->designs.size() + 1) : shown;
  o->designs.push_back(design);
  return Status::Ok();
}

const std::vector<OptionDef>& OptionDefs() {
  static const std::vector<OptionDef> kSpecs = {
      {"fs", "HZ", "driver free-air resonance Fs, Hz", Number("fs", &SimOptions::fs_hz)},
      {"vas-ft3", "FT3", "driver Vas, cubic feet", Number("vas-ft3", &SimOptions::vas_ft3)},
      {"vas-l", "LITRES", "driver Vas, litres (instead of --vas-ft3)", Number("vas-l", &SimOptions::vas_l)},
      {"qts", "Q", "driver total Q (default: from --qes and --qms)",
       [](const std::string& text, SimOptions* o) {
         o->qts_decimals = Decimals(text);
         return Number("qts", &SimOptions::qts)(text, o);
       }},
      {"qes", "Q", "driver electrical Q (none with --qms: from Qts, Qms 4)",
       Number("qes", &SimOptions::qes)},
      {"qms", "Q", "driver mechanical Q", Number("qms", &SimOptions::qms)},
      {"re", "OHMS", "driver DC resistance Re, ohms (default 5.5)", Number("re", &SimOptions::re_ohm)},
      {"xmax-in", "IN", "driver peak excursion Xmax, inches, one way", Number("xmax-in", &SimOptions::xmax_in)},
      {"xmax-mm", "MM", "driver Xmax, mm (instead of --xmax-in)",
       Number("xmax-mm", &SimOptions::xmax_mm)},
      {"piston-diameter-in", "IN", "driver piston diameter, inches (default 9.5)",
       Number("piston-diameter-in", &SimOptions::piston_diameter_in)},
      {"power", "W", "driver thermal power rating, W (default 75)", Number("power", &SimOptions::power_w)},
      {"database", "PATH", "driver file of --record, --model (see above)",
       [](const std::string& text, SimOptions* o) {
         o->database = text;
         return Status::Ok();
       }},
      {"record", "N", "the driver of record N of the driver file",
       [](const std::string& text, SimOptions* o) {
         const std::optional<float> v = Trim(text).empty() ? std::nullopt : ParseNumber(text);
         if (!v || *v != std::floor(*v) || *v < 1 || *v > 32767) return Bad("record", text, "not a record number");
         o->record = static_cast<int>(*v);
         return Status::Ok();
       }},
      {"model", "TEXT", "the driver of the record of this model number",
       [](const std::string& text, SimOptions* o) {
         o->model = text;
         return Status::Ok();
       }},
      {"drivers", "N", "1, or 2 identical drivers in the box (default 1)",
       [](const std::string& text, SimOptions* o) {
         if (text != "1" && text != "2") return Bad("drivers", text, "1 or 2");
         o->drivers = text == "1" ? 1 : 2;
         return Status::Ok();
       }},
      {"mounting", "HOW", "2 drivers: standard, push-pull or isobaric",
       [](const std::string& text, SimOptions* o) {
         if (text == "standard") o->mounting = Mounting::kStandard;
         else if (text == "push-pull") o->mounting = Mounting::kPushPull;
         else if (text == "isobaric") o->mounting = Mounting::kIsobaric;
         else return Bad("mounting", text, "standard, push-pull or isobaric");
         return Status::Ok();
       }},
      {"wiring", "HOW", "2 drivers: parallel (default) or series",
       [](const std::string& text, SimOptions* o) {
         if (text == "parallel") o->wiring = Wiring::kParallel;
         else if (text == "series") o->wiring = Wiring::kSeries;
         else return Bad("wiring", text, "parallel or series");
         return Status::Ok();
       }},
      {"order", "N", "2, 3, 3.5 (closed), 4 (default), 5, 6 (vented)",
       Number("order", &SimOptions::order)},
      {"vb", "FT3", "box volume, ft^3, 0 to 20 (default: the ideal one)",
       Number("vb", &SimOptions::vb_ft3)},
      {"vb-l", "LITRES", "box volume, litres (instead of --vb; 28.3 to the ft^3)",
       Number("vb-l", &SimOptions::vb_l)},
      {"fb", "HZ", "vent frequency, Hz, 10 to 150 (default: ideal, 6: 3/4)",
       Number("fb", &SimOptions::fb_hz)},
      {"eq-frequency", "HZ", "equalizer frequency, Hz, 5 to 200 (default: ideal Fb)",
       Number("eq-frequency", &SimOptions::eq_frequency_hz)},
      {"eq-damping", "D", "equalizer D, 0.1 to 1.8, orders 3.5, 6 (default 0.52)",
       Number("eq-damping", &SimOptions::eq_damping)},
      {"box", "KIND", "closed, vented (the order's kinds), passive-radiator,",
       [](const std::string& text, SimOptions* o) {
         const std::optional<EnclosureKind> kind = EnclosureKindNamed(text);
         if (!kind) return Bad("box", text, "closed, vented, passive-radiator, bandpass4 or bandpass6");
         o->box = kind;
         return Status::Ok();
       }},
      {"", "", "bandpass4 or bandpass6 (these three: the analysis's)", nullptr},
      {"pr-fs", "HZ", "passive radiator: its Fs, Hz", AnyNumber("pr-fs", &SimOptions::pr_fs_hz)},
      {"pr-qms", "Q", "its Qms", AnyNumber("pr-qms", &SimOptions::pr_qms)},
      {"pr-vas-l", "LITRES", "its Vas, litres", AnyNumber("pr-vas-l", &SimOptions::pr_vas_l)},
      {"pr-mmp-g", "G", "or its moving mass Mmp, g,", AnyNumber("pr-mmp-g", &SimOptions::pr_mmp_g)},
      {"pr-cmp-mm-n", "MM/N", "compliance Cmp, mm/N,", AnyNumber("pr-cmp-mm-n", &SimOptions::pr_cmp_mm_per_n)},
      {"pr-rmp", "KG/S", "and mechanical resistance Rmp, kg/s", AnyNumber("pr-rmp", &SimOptions::pr_rmp_kg_s)},
      {"pr-sd-cm2", "CM2", "its area Sd, cm^2", AnyNumber("pr-sd-cm2", &SimOptions::pr_sd_cm2)},
      {"pr-xmax-mm", "MM", "its one-way Xmax, mm", AnyNumber("pr-xmax-mm", &SimOptions::pr_xmax_mm)},
      {"pr-added-mass-g", "G", "mass added to each radiator, g (default 0)",
       AnyNumber("pr-added-mass-g", &SimOptions::pr_added_mass_g)},
      {"pr-count", "N", "1 (default) or 2 radiators", AnyNumber("pr-count", &SimOptions::pr_count)},
      {"pr-fb", "HZ", "the box tuning wanted: the added mass for it", AnyNumber("pr-fb", &SimOptions::pr_fb_hz)},
      {"vr", "FT3", "bandpass rear chamber, ft^3 (bandpass4: sealed)", AnyNumber("vr", &SimOptions::vr_ft3)},
      {"vr-l", "LITRES", "the same in litres", AnyNumber("vr-l", &SimOptions::vr_l)},
      {"vf", "FT3", "bandpass front chamber, ft^3 (vented at --fb for", AnyNumber("vf", &SimOptions::vf_ft3)},
      {"", "", "bandpass4, 10 to 300 Hz)", nullptr},
      {"vf-l", "LITRES", "the same in litres", AnyNumber("vf-l", &SimOptions::vf_l)},
      {"fr", "HZ", "bandpass6: the rear chamber's vent, 10 to 300 Hz", AnyNumber("fr", &SimOptions::fr_hz)},
      {"ff", "HZ", "bandpass6: the front chamber's vent, 10 to 300 Hz", AnyNumber("ff", &SimOptions::ff_hz)},
      {"bp-ripple", "DB", "bandpass4 without --vr, --vf, --fb: designed for a",
       AnyNumber("bp-ripple", &SimOptions::bp_ripple_db)},
      {"", "", "ripple of 0 (default), 0.35 or 1.25 dB", nullptr},
      {"bp-lower", "HZ", "and this lower corner (default Fs)", AnyNumber("bp-lower", &SimOptions::bp_lower_hz)},
      {"sweep-vb", "A:B:STEP", "rows of -3 dB, -10 dB points, hump, Pmin per Vb",
       [](const std::string& text, SimOptions* o) {
         o->sweep_vb = ParseSweepRange(text);
         return o->sweep_vb ? Status::Ok() : Bad("sweep-vb", text, "A:B:STEP with STEP above 0 and B not below A");
       }},
      {"sweep-fb", "A:B:STEP", "the same per Fb (with --sweep-vb: every pair)",
       [](const std::string& text, SimOptions* o) {
         o->sweep_fb = ParseSweepRange(text);
         return o->sweep_fb ? Status::Ok() : Bad("sweep-fb", text, "A:B:STEP with STEP above 0 and B not below A");
       }},
      {"project", "FILE", "the drivers, designs and settings of a project file",
       [](const std::string& text, SimOptions* o) {
         if (text.empty()) return Bad("project", "\"\"", "a file name");
         o->project = text;
         return Status::Ok();
       }},
      {"", "", "saved by sonoweb's page, each design with every curve", nullptr},
      {"design", "KEY=V,...", "one of several designs (repeat it): order, vb or vb-l,",
       ParseDesign},
      {"", "", "fb, eq-frequency, eq-damping, label=TEXT, box=KIND,", nullptr},
      {"", "", "and the box options without their -- (pr-fs=25, ...)", nullptr},
      {"curves", "", "add phase_deg, group_delay_ms, impedance_ohm,", Flag(&SimOptions::curves)},
      {"", "", "impedance_phase_deg; on a sweep: f3_hz, f6_hz, f10_hz", nullptr},
      {"input-power", "W", "add spl_db, driver_power_w, excursion_mm (one-way",
       AnyNumber("input-power", &SimOptions::input_power_w)},
      {"", "", "peak) at W into the equalizer's input", nullptr},
      {"vent-diameter-in", "D", "with --input-power: add vent_velocity_m_s (peak)",
       AnyNumber("vent-diameter-in", &SimOptions::vent_diameter_in)},
      {"vent-diameter-cm", "D", "the same for a vent diameter in cm",
       AnyNumber("vent-diameter-cm", &SimOptions::vent_diameter_cm)},
      {"le-mh", "MH", "voice-coil inductance for the impedance (default 0)",
       AnyNumber("le-mh", &SimOptions::le_mh)},
      {"le-l2-mh", "MH", "the coil's losses in series with Le: L2 shunted",
       AnyNumber("le-l2-mh", &SimOptions::le_l2_mh)},
      {"le-r2-ohm", "OHMS", "by R2 (a lossy inductance), or",
       AnyNumber("le-r2-ohm", &SimOptions::le_r2_ohm)},
      {"le-k", "K", "K (j 2 pi f)^n ohm, K in ohm s^n, with",
       AnyNumber("le-k", &SimOptions::le_k)},
      {"le-n", "N", "n above 0 and up to 1 (a semi-inductance)",
       AnyNumber("le-n", &SimOptions::le_n)},
      {"", "", "(default none; spkrtool fit prints them)", nullptr},
      {"leakage-q", "Q", "box leakage Q (default 7 vented; closed: none)",
       AnyNumber("leakage-q", &SimOptions::leakage_q)},
      {"qa", "Q", "box absorption Q (default: none)", AnyNumber("qa", &SimOptions::absorption_q)},
      {"qp", "Q", "vent loss Q, vented boxes (default: none)", AnyNumber("qp", &SimOptions::vent_loss_q)},
      {"rg", "OHMS", "amplifier and cable resistance in series (default 0)", AnyNumber("rg", &SimOptions::rg_ohm)},
      {"highpass", "FC[,Q]", "a 2nd-order high-pass before the amplifier, Hz",
       [](const std::string& text, SimOptions* o) {
         std::vector<double> v;
         if (!NumberList(text, &v) || v.size() > 2) return Bad("highpass", text, "FC or FC,Q");
         o->highpass_hz = v[0];
         if (v.size() == 2) o->highpass_q = v[1];
         return Status::Ok();
       }},
      {"", "", "(Q default 0.707, Butterworth)", nullptr},
      {"linkwitz", "F0,Q0,FP,QP", "a Linkwitz transform of the closed box's F0, Q0",
       [](const std::string& text, SimOptions* o) {
         std::vector<double> v;
         if (!NumberList(text, &v) || v.size() != 4) return Bad("linkwitz", text, "F0,Q0,FP,QP");
         o->linkwitz_f0_hz = v[0];
         o->linkwitz_q0 = v[1];
         o->linkwitz_fp_hz = v[2];
         o->linkwitz_qp = v[3];
         return Status::Ok();
       }},
      {"", "", "to FP, QP before the amplifier, with its parts", nullptr},
      {"linkwitz-c2", "UF", "C2 of the transform's circuit, uF (default 0.1)",
       AnyNumber("linkwitz-c2", &SimOptions::linkwitz_c2_uf)},
      {"sample-rate", "HZ", "of the transform's biquad (default 48000)",
       AnyNumber("sample-rate", &SimOptions::sample_rate_hz)},
      {"vent-ends", "ENDS", "flanged, free or one-each (default) for the vent",
       [](const std::string& text, SimOptions* o) {
         using Ends = AnalysisOptions::VentEnds;
         if (text == "one-each") o->vent_ends = Ends::kOneEach;
         else if (text == "flanged") o->vent_ends = Ends::kFlanged;
         else if (text == "free") o->vent_ends = Ends::kFree;
         else return Bad("vent-ends", text, "flanged, free or one-each");
         return Status::Ok();
       }},
      {"", "", "length and pipe resonance (with a vent diameter)", nullptr},
      {"xmax-peak", "", "max_spl_db, max_power_w with Xmax as the one-way peak",
       Flag(&SimOptions::xmax_peak)},
      {"frequencies", "A:B:STEP", "rows from A to B Hz in steps (1 to 20000 Hz)",
       [](const std::string& text, SimOptions* o) {
         o->frequencies = ParseSweepRange(text, /*wide=*/true);
         return o->frequencies ? Status::Ok()
                               : Bad("frequencies", text, "A:B:STEP with STEP above 0 and B not below A");
       }},
      {"per-octave", "N", "rows at N points per octave, --from to --to",
       [](const std::string& text, SimOptions* o) {
         const std::optional<double> v = ParseDouble(text);
         if (!v || *v != std::floor(*v) || *v < 1 || *v > 1000) {
           return Bad("per-octave", text, "a whole number of points from 1 to 1000");
         }
         o->per_octave = static_cast<int>(*v);
         return Status::Ok();
       }},
      {"from", "HZ", "lowest frequency of --per-octave (default 10)", Positive("from", &SimOptions::from_hz)},
      {"to", "HZ", "highest frequency of --per-octave (default 200)", Positive("to", &SimOptions::to_hz)},
      {"plot", "FILE", "draw the curves to FILE.png (1200x800), .svg or .pdf",
       [](const std::string& text, SimOptions* o) {
         const std::string ext = text.size() > 4 ? text.substr(text.size() - 4) : "";
         if (ext != ".png" && ext != ".svg" && ext != ".pdf") {
           return Bad("plot", text, "a file name ending in .png, .svg or .pdf");
         }
         o->plot = text;
         return Status::Ok();
       }},
      {"plot-curves", "LIST", "curves to draw: response,max-spl (default), phase,", ParsePlotCurves},
      {"", "", "group-delay, impedance, spl, excursion, velocity", nullptr},
      {"frd", "FILE", "write the response with its phase at 1 m (SPL with", FileName("frd", &SimOptions::frd)},
      {"", "", "--input-power) to FILE for crossover tools", nullptr},
      {"zma", "FILE", "write the impedance with its phase to FILE; several", FileName("zma", &SimOptions::zma)},
      {"", "", "designs: one file each, FILE-LABEL.frd, FILE-LABEL.zma", nullptr},
      {"rank", "", "every driver of --database in its best box, ranked",
       Flag(&SimOptions::rank)},
      {"max-vb", "FT3", "--rank: the box volume at most, ft^3 (default 20;", RankingOption("max-vb")},
      {"", "", "--vb or --vb-l: exactly that volume)", nullptr},
      {"max-vb-l", "LITRES", "--rank: the box volume at most, litres", RankingOption("max-vb-l")},
      {"boxes", "LIST", "--rank: the kinds of box allowed (default", RankingOption("boxes")},
      {"", "", "closed,vented)", nullptr},
      {"f3-max", "HZ", "--rank: the true f3 wanted at most", RankingOption("f3-max")},
      {"spl-db", "DB", "--rank: the SPL wanted at --at-hz (1 m, within", RankingOption("spl-db")},
      {"", "", "Xmax one-way peak, power rating, 17 m/s in the vent)", nullptr},
      {"at-hz", "HZ", "--rank: the frequency of the SPL, 10 to 200", RankingOption("at-hz")},
      {"by", "ORDER", "--rank: f3 (default), spl, size or flat", RankingOption("by")},
      {"find", "WORDS", "--rank: only drivers whose maker or model holds", RankingOption("find")},
      {"", "", "every word (case ignored)", nullptr},
      {"ideal", "", "the ideal vented alignment: Vb, F3, Fb",
       [](const std::string&, SimOptions* o) {
         o->ideal = true;
         return Status::Ok();
       }},
      {"json", "", "JSON instead of CSV", Flag(&SimOptions::json)},
      {"help", "", "this text", Flag(&SimOptions::help), "h"},
      {"version", "", "the version of the program", Flag(&SimOptions::version)},
  };
  return kSpecs;
}

}  // namespace

const char* PlotCurveName(PlotCurve curve) {
  switch (curve) {
    case PlotCurve::kResponse: return "response";
    case PlotCurve::kPhase: return "phase";
    case PlotCurve::kGroupDelay: return "group-delay";
    case PlotCurve::kImpedance: return "impedance";
    case PlotCurve::kSpl: return "spl";
    case PlotCurve::kMaxSpl: return "max-spl";
    case PlotCurve::kExcursion: return "excursion";
    case PlotCurve::kVelocity: return "velocity";
  }
  return "";
}

bool SimOptions::Analysing() const {
  return curves || xmax_peak || input_power_w || vent_diameter_in || vent_diameter_cm || le_mh || le_l2_mh || le_r2_ohm ||
         le_k || le_n || leakage_q ||
         absorption_q || vent_loss_q || rg_ohm || highpass_hz || linkwitz_f0_hz || linkwitz_c2_uf || sample_rate_hz ||
         vent_ends || !DefaultGrid() || !designs.empty() || plot || frd || zma || AnalysisBox();
}

bool SimOptions::AnalysisBox() const {
  return box && *box != EnclosureKind::kClosed && *box != EnclosureKind::kVented;
}

bool IsEnclosureOption(const std::string& name) {
  for (const char* k : {"box", "vr", "vr-l", "vf", "vf-l", "fr", "ff", "pr-fs", "pr-qms", "pr-vas-l", "pr-sd-cm2",
                        "pr-xmax-mm", "pr-added-mass-g", "pr-count", "pr-fb", "pr-mmp-g", "pr-cmp-mm-n", "pr-rmp",
                        "bp-ripple", "bp-lower"}) {
    if (name == k) return true;
  }
  return false;
}

Status SetEnclosureOption(const std::string& name, const std::string& value, SimOptions* o) {
  for (const OptionDef& s : OptionDefs()) {
    if (s.set && name == s.name && IsEnclosureOption(name)) return s.set(value, o);
  }
  return Status::Error("unknown option --" + name);
}

bool SimOptions::ShowsAnalysis() const {
  SimOptions without_files = *this;
  without_files.plot.reset();
  without_files.frd.reset();
  without_files.zma.reset();
  return without_files.Analysing();
}

bool SimOptions::Ranking() const {
  return rank || GivesRankingOption(ranking);
}

bool SimOptions::DefaultGrid() const { return !frequencies && !per_octave && !from_hz && !to_hz; }

bool SimOptions::DriverByParameters() const {
  return fs_hz || vas_ft3 || vas_l || qes || qms || qts || re_ohm || xmax_in || xmax_mm || piston_diameter_in ||
         power_w;
}

std::optional<SweepRange> ParseSweepRange(const std::string& text, bool wide) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return std::nullopt;
  const std::string parts[] = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
  double v[3];
  for (int i = 0; i < 3; ++i) {
    std::optional<double> n;
    if (wide) {
      n = ParseDouble(parts[i]);
    } else if (std::optional<float> single = Trim(parts[i]).empty() ? std::nullopt : ParseNumber(parts[i])) {
      n = *single;
    }
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  if (!(v[2] > 0) || v[1] < v[0]) return std::nullopt;
  return SweepRange{v[0], v[1], v[2]};
}

Status ParseSimOptions(const std::vector<std::string>& args, SimOptions* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() == 2 && arg[0] == '-') {
      const OptionDef* def = nullptr;
      for (const OptionDef& s : OptionDefs()) {
        if (*s.short_name && arg.substr(1) == s.short_name) def = &s;
      }
      if (!def) return Status::Error("unknown option " + arg + " (see --help)");
      if (Status status = def->set("", options); !status.ok()) return status;
      continue;
    }
    if (!arg.starts_with("--")) return Status::Error("unexpected argument \"" + arg + "\" (see --help)");
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionDef* def = nullptr;
    for (const OptionDef& s : OptionDefs()) {
      if (s.set && name == s.name) def = &s;
    }
    if (!def) return Status::Error("unknown option --" + name + " (see --help)");
    std::string value;
    if (*def->value == '\0') {
      if (eq != std::string::npos) return Status::Error("--" + name + " takes no value");
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Status::Error("--" + name + " needs a value " + def->value);
    }
    if (Status status = def->set(value, options); !status.ok()) return status;
  }
  return Status::Ok();
}

std::string SimHelpText() {
  std::string text =
      "Usage: sonosim DRIVER [DESIGN] [--ideal | --sweep-vb A:B:S | --sweep-fb A:B:S]\n"
      "               [--json] [ANALYSIS] [--design KEY=V,... ...] [--plot FILE]\n"
      "       sonosim --rank [--database PATH] [RANKING] [--json]\n"
      "Simulates one loudspeaker design with the model of sonomain, without screens.\n"
      "DRIVER is given by its parameters (--fs, --vas-ft3 or --vas-l, --qts and/or\n"
      "--qes --qms, --xmax-in or --xmax-mm, --re, --piston-diameter-in, --power) or\n"
      "by --record N or --model TEXT of a driver file. Q values are completed and two\n"
      "drivers combined as sonomain does. The output is CSV on stdout: one row per\n"
      "frequency from 10 to 200 Hz with the response, the maximum SPL, the maximum\n"
      "input power and the vent flow. vent_flow is the air through the vent at the\n"
      "maximum drive in kg/s (1.18 kg/m^3 times the rms volume flow in m^3/s; in a\n"
      "round vent of D inches the air speed is 4.85 * vent_flow / D^2 of the speed of\n"
      "sound). ANALYSIS options add columns beside these; on another frequency grid,\n"
      "leakage Q, box loss, source resistance or filter the response, limits and\n"
      "vent flow come from the analysis, unrounded. Two drivers are one piston of\n"
      "twice the diameter in max_spl_db and max_power_w (as sonomain has them) and\n"
      "two real cones (one for isobaric) in the analysis and with --xmax-peak.\n"
      "Sweeps with ANALYSIS add the true -3, -6 and -10 dB frequencies (f3_hz,\n"
      "f6_hz, f10_hz: the highest frequency at which the response is at or below\n"
      "the level), beside the plots' own -3 and -10 dB points. A stretch below the\n"
      "level narrower than a third of an octave, with the response above the level\n"
      "again below it, is passband ripple, not the cut-off. A cut-off outside the\n"
      "range is empty (null in JSON, where f3_beyond says \"above the range\" or\n"
      "\"below the range\"). A missing or unusable value is a one-line error on\n"
      "stderr and exit status 2. Warnings about the vent (too wide to tune the box,\n"
      "its pipe resonance, its air speed) are lines \"sonosim: warning: ...\" on\n"
      "stderr beside the CSV (\"warnings\" in JSON), as are the CSV's notes of\n"
      "--xmax-peak, --linkwitz and --box.\n"
      "The driver file is --database, else $SONOBUILDER_DATABASE, else SPKRLIB of\n"
      "the current folder, else your own, $XDG_DATA_HOME/sonobuilder/SPKRLIB\n"
      "(~/.local/share/sonobuilder/SPKRLIB), read as the installed starter database\n"
      "until a driver is stored in it; a line on stderr names the file when it comes\n"
      "from the environment or is your own.\n"
      "With --rank every driver of --database is designed in its best box of each\n"
      "kind of --boxes within --max-vb (or exactly --vb), meeting --f3-max and\n"
      "--spl-db at --at-hz (with a response at most 1 dB above the passband), and\n"
      "the drivers are listed by --by, one row each: rank, record, manufacturer,\n"
      "model, box, vb_ft3, vb_l, fb_hz, f3_hz, f3_upper_hz (a bandpass's upper\n"
      "cut-off), hump_db, spl_db (reached at --at-hz), limit, vent_diameter_in (the\n"
      "largest vent that fits, unless given), and for a driver left out the reason.\n"
      "--drivers, --mounting, --wiring and --input-power (the amplifier's power, a\n"
      "limit on the SPL) apply to every driver. --boxes takes closed, vented,\n"
      "passive-radiator, bandpass4 and bandpass6: a bandpass4 is the box --box\n"
      "bandpass4 designs from the ripple (0, 0.35 or 1.25 dB) that best meets the\n"
      "goal with both chambers within the volume; its f3 is the lower cut-off, its\n"
      "hump the ripple. A bandpass6 is such a box with its rear chamber vented too,\n"
      "at the tuning from 10 Hz to the lower corner that best meets the goal (fb_hz\n"
      "is its front vent's; its hump the rise above the bandpass4, at most 1 dB).\n"
      "A passive-radiator box needs the radiator (--pr-fs, --pr-qms, --pr-vas-l or\n"
      "--pr-mmp-g, --pr-cmp-mm-n, --pr-rmp; --pr-sd-cm2, --pr-xmax-mm, --pr-count):\n"
      "the vented box's volume, tuned by the added mass that best meets the goal.\n\n";
  for (const OptionDef& s : OptionDefs()) {
    std::string left = *s.name ? std::string("  ") + (*s.short_name ? std::string("-") + s.short_name + ", " : "") +
                                     "--" + s.name + (*s.value ? std::string(" ") + s.value : "")
                               : "";
    if (left.size() < 26) left.resize(26, ' ');
    else left += "  ";
    text += left + s.help + "\n";
  }
  return text;
}

}  // namespace sono
