#include "sonosim/options.h"

#include <cmath>
#include <functional>

#include "records/number_format.h"

namespace sono {

namespace {

enum class Arg { kNone, kNumber, kText };

struct OptionDef {
  const char* name;
  const char* value;  // the value's name in the help, "" for a flag
  const char* help;
  std::function<Status(const std::string&, SimOptions*)> set;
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

const std::vector<OptionDef>& OptionDefs() {
  static const std::vector<OptionDef> kSpecs = {
      {"fs", "HZ", "driver free-air resonance Fs, Hz", Number("fs", &SimOptions::fs_hz)},
      {"vas-ft3", "FT3", "driver Vas, cubic feet", Number("vas-ft3", &SimOptions::vas_ft3)},
      {"vas-l", "LITRES", "driver Vas, litres (instead of --vas-ft3)", Number("vas-l", &SimOptions::vas_l)},
      {"qts", "Q", "driver total Q (default: from --qes and --qms)", Number("qts", &SimOptions::qts)},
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
      {"database", "PATH", "driver file of --record, --model (default SPKRLIB)",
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
         if (text == "standard") o->mounting = 1;
         else if (text == "push-pull") o->mounting = 2;
         else if (text == "isobaric") o->mounting = 3;
         else return Bad("mounting", text, "standard, push-pull or isobaric");
         return Status::Ok();
       }},
      {"wiring", "HOW", "2 drivers: parallel (default) or series",
       [](const std::string& text, SimOptions* o) {
         if (text == "parallel") o->wiring = 1;
         else if (text == "series") o->wiring = 2;
         else return Bad("wiring", text, "parallel or series");
         return Status::Ok();
       }},
      {"order", "N", "2, 3, 3.5 (closed), 4 (default), 5, 6 (vented)",
       Number("order", &SimOptions::order)},
      {"vb", "FT3", "box volume, ft^3, 0 to 20 (default: the ideal one)",
       Number("vb", &SimOptions::vb_ft3)},
      {"fb", "HZ", "vent frequency, Hz, 10 to 150 (default: ideal, 6: 3/4)",
       Number("fb", &SimOptions::fb_hz)},
      {"eq-frequency", "HZ", "equalizer frequency, Hz, 5 to 200 (default: ideal Fb)",
       Number("eq-frequency", &SimOptions::eq_frequency_hz)},
      {"eq-damping", "D", "equalizer D, 0.1 to 1.8, orders 3.5, 6 (default 0.52)",
       Number("eq-damping", &SimOptions::eq_damping)},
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
      {"ideal", "", "the ideal vented alignment: Vb, F3, Fb",
       [](const std::string&, SimOptions* o) {
         o->ideal = true;
         return Status::Ok();
       }},
      {"json", "", "JSON instead of CSV",
       [](const std::string&, SimOptions* o) {
         o->json = true;
         return Status::Ok();
       }},
      {"help", "", "this text",
       [](const std::string&, SimOptions* o) {
         o->help = true;
         return Status::Ok();
       }},
      {"version", "", "the version of the program",
       [](const std::string&, SimOptions* o) {
         o->version = true;
         return Status::Ok();
       }},
  };
  return kSpecs;
}

}  // namespace

bool SimOptions::DriverByParameters() const {
  return fs_hz || vas_ft3 || vas_l || qes || qms || qts || re_ohm || xmax_in || xmax_mm || piston_diameter_in ||
         power_w;
}

std::optional<SweepRange> ParseSweepRange(const std::string& text) {
  const size_t a = text.find(':');
  const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return std::nullopt;
  const std::string parts[] = {text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)};
  double v[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<float> n = Trim(parts[i]).empty() ? std::nullopt : ParseNumber(parts[i]);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  if (!(v[2] > 0) || v[1] < v[0]) return std::nullopt;
  return SweepRange{v[0], v[1], v[2]};
}

Status ParseSimOptions(const std::vector<std::string>& args, SimOptions* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) return Status::Error("unexpected argument \"" + arg + "\" (see --help)");
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionDef* def = nullptr;
    for (const OptionDef& s : OptionDefs()) {
      if (name == s.name) def = &s;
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
      "               [--json]\n"
      "Simulates one loudspeaker design with the model of sonomain, without screens.\n"
      "DRIVER is given by its parameters (--fs, --vas-ft3 or --vas-l, --qts and/or\n"
      "--qes --qms, --xmax-in or --xmax-mm, --re, --piston-diameter-in, --power) or\n"
      "by --record N or --model TEXT of a driver file. Q values are completed and two\n"
      "drivers combined as sonomain does. The output is CSV on stdout: one row per\n"
      "frequency from 10 to 200 Hz with the response, the maximum SPL, the maximum\n"
      "input power and the vent flow. A missing or unusable value is a one-line error\n"
      "on stderr and exit status 2.\n\n";
  for (const OptionDef& s : OptionDefs()) {
    std::string left = std::string("  --") + s.name + (*s.value ? std::string(" ") + s.value : "");
    if (left.size() < 26) left.resize(26, ' ');
    else left += "  ";
    text += left + s.help + "\n";
  }
  return text;
}

}  // namespace sono
