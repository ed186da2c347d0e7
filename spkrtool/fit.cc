#include "spkrtool/fit.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "model/impedance_fit.h"
#include "records/curve_file.h"
#include "spkrtool/convert.h"
#include "spkrtool/csv.h"
#include "spkrtool/units.h"

namespace sono {

namespace {

struct FitOptions {
  std::string free_path;
  SecondMeasurement kind = SecondMeasurement::kNone;
  double amount = 0;  // grams or litres, as typed
  std::string second_path;
  double sd_cm2 = 0;
  double fixed_re = 0;
  double xmax_mm = 0, power_w = 0;
  std::string csv_path, store_path, model, maker;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "spkrtool: fit: %s (see --help)\n", what.c_str());
  return 2;
}

// A positive number for `option`; an error message otherwise.
std::optional<std::string> PositiveNumber(const std::string& option, const std::string& text, double* out) {
  const std::optional<double> d = ParseDecimalNumber(text);
  if (!d || *d <= 0) return option + " needs a number above 0, not \"" + text + "\"";
  *out = *d;
  return std::nullopt;
}

std::optional<std::string> ParseOptions(const std::vector<std::string>& args, FitOptions* o) {
  bool have_sd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](size_t n) -> bool { return i + n < args.size(); };
    if (a == "--added-mass" || a == "--box") {
      if (o->kind != SecondMeasurement::kNone) return std::string("one of --added-mass and --box, once");
      if (!value(2)) return a + " needs " + (a == "--box" ? "LITRES" : "GRAMS") + " and a file";
      if (auto e = PositiveNumber(a, args[i + 1], &o->amount)) return e;
      o->kind = a == "--box" ? SecondMeasurement::kBox : SecondMeasurement::kAddedMass;
      o->second_path = args[i + 2];
      i += 2;
      continue;
    }
    if (a == "--sd" || a == "--piston-diameter-in") {
      if (have_sd) return std::string("one of --sd and --piston-diameter-in, once");
      if (!value(1)) return a + " needs a number";
      double v = 0;
      if (auto e = PositiveNumber(a, args[++i], &v)) return e;
      o->sd_cm2 = a == "--sd" ? v : PistonAreaM2(v) * 1e4;
      have_sd = true;
      continue;
    }
    struct NumberOption {
      const char* name;
      double* target;
    };
    const NumberOption kNumbers[] = {{"--re", &o->fixed_re}, {"--xmax-mm", &o->xmax_mm}, {"--power-w", &o->power_w}};
    bool number = false;
    for (const NumberOption& n : kNumbers) {
      if (a != n.name) continue;
      if (!value(1)) return a + " needs a number";
      if (auto e = PositiveNumber(a, args[++i], n.target)) return e;
      number = true;
    }
    if (number) continue;
    struct TextOption {
      const char* name;
      std::string* target;
    };
    const TextOption kTexts[] = {
        {"--csv", &o->csv_path}, {"--store", &o->store_path}, {"--model", &o->model}, {"--maker", &o->maker}};
    bool text = false;
    for (const TextOption& t : kTexts) {
      if (a != t.name) continue;
      if (!value(1) || args[i + 1].empty()) return a + " needs a value";
      *t.target = args[++i];
      text = true;
    }
    if (text) continue;
    if (a.starts_with("--")) return "unknown option " + a;
    if (!o->free_path.empty()) return "one free-air file, then options; \"" + a + "\" is one too many";
    o->free_path = a;
  }
  if (o->free_path.empty()) return std::string("no free-air impedance file given");
  const bool writes = !o->csv_path.empty() || !o->store_path.empty();
  if (!o->store_path.empty() && (o->model.empty() || o->maker.empty())) {
    return std::string("--store needs --model and --maker");
  }
  if (writes && (o->kind == SecondMeasurement::kNone || o->sd_cm2 == 0)) {
    return std::string("a driver for --csv or --store needs its Vas and cone area: "
                       "--added-mass or --box, and --sd or --piston-diameter-in");
  }
  return std::nullopt;
}

std::string Num(double v, int digits = 4) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

std::string FitLine(const std::string& path, const Curve& c, const ImpedanceFit& fit) {
  return "spkrtool: " + path + ": " + std::to_string(c.points.size()) + " points, " + Num(c.points.front().hz, 6) +
         " to " + Num(c.points.back().hz, 6) + " Hz, rms error " + Num(fit.rms_ohm, 3) + " ohm (" +
         Num(fit.rms_percent, 3) + " %)\n";
}

// The table of what is known, one quantity a line.
std::string ParameterTable(const DriverParameters& p) {
  const ImpedanceModel& m = p.free_air;
  std::string out;
  auto row = [&](const char* name, double value, const char* unit) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%-4s %10s%s%s\n", name, Num(value).c_str(), *unit ? " " : "", unit);
    out += buf;
  };
  row("Re", m.re, "ohm");
  row("Fs", m.fs, "Hz");
  row("Qms", m.qms, "");
  row("Qes", m.qes, "");
  row("Qts", m.qts(), "");
  row("Le", m.le_h * 1000, "mH");
  if (m.coil == CoilModel::kLossyInductance) {
    row("L2", m.l2_h * 1000, "mH");
    row("R2", m.r2, "ohm");
  } else {
    // The semi-inductance K s^n.
    row("K", m.k, "ohm s^n");
    row("n", m.n, "");
  }
  if (p.mms_kg > 0) {
    row("Mms", p.mms_kg * 1000, "g");
    row("Cms", p.cms_m_per_n * 1000, "mm/N");
    row("Bl", p.bl_tm, "T m");
  }
  if (p.vas_m3 > 0) row("Vas", p.vas_m3 * 1000, "l");
  if (p.sd_m2 > 0) row("Sd", p.sd_m2 * 1e4, "cm2");
  if (p.mms_kg == 0 && p.vas_m3 == 0) {
    out += "Mms, Cms, Bl and Vas need a second curve: --added-mass GRAMS FILE or --box LITRES FILE\n";
  } else if (p.vas_m3 == 0) {
    out += "Vas needs the cone area: --sd CM2 or --piston-diameter-in D\n";
  } else if (p.mms_kg == 0) {
    out += "Mms, Cms and Bl need the cone area: --sd CM2 or --piston-diameter-in D\n";
  }
  return out;
}

// The fitted coil as sonosim's options, so its impedance and ZMA follow it.
std::string SonosimOptions(const ImpedanceModel& m) {
  std::string out = "sonosim options: --le-mh " + Num(m.le_h * 1000);
  if (m.coil == CoilModel::kLossyInductance) {
    out += " --le-l2-mh " + Num(m.l2_h * 1000) + " --le-r2-ohm " + Num(m.r2);
  } else {
    out += " --le-k " + Num(m.k) + " --le-n " + Num(m.n);
  }
  return out + "\n";
}

std::string Exact(double v) { return ExactNumber(static_cast<float>(v)); }

// The driver as a CSV file in the datasheet units that import reads.
std::string DriverCsv(const DriverParameters& p, const FitOptions& o) {
  const ImpedanceModel& m = p.free_air;
  const std::string model =
      o.model.empty() ? std::filesystem::path(o.free_path).stem().string() : o.model;
  const std::string comment = "fitted from " + std::filesystem::path(o.free_path).filename().string();
  return CsvLine({"manufacturer", "model", "fs_hz", "vas_l", "qes", "qms", "qts", "re_ohm", "xmax_mm", "sd_cm2",
                  "power_w", "comment"}) +
         CsvLine({o.maker, model, Exact(m.fs), Exact(p.vas_m3 * 1000), Exact(m.qes), Exact(m.qms), Exact(m.qts()),
                  Exact(m.re), Exact(o.xmax_mm), Exact(p.sd_m2 * 1e4), Exact(o.power_w), comment.substr(0, 40)});
}

}  // namespace

int FitCommand(const std::vector<std::string>& args) {
  FitOptions o;
  if (auto error = ParseOptions(args, &o)) return UsageError(*error);
  const bool writes = !o.csv_path.empty() || !o.store_path.empty();
  auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "spkrtool: %s%s\n", message.c_str(), writes ? "; nothing was written" : "");
    return 1;
  };
  NamedCurve free_air{o.free_path, {}}, second{o.second_path, {}};
  if (Status s = ReadCurveFile(o.free_path, CurveKind::kImpedance, &free_air.curve); !s.ok()) return fail(s.message());
  if (o.kind != SecondMeasurement::kNone) {
    if (Status s = ReadCurveFile(o.second_path, CurveKind::kImpedance, &second.curve); !s.ok()) {
      return fail(s.message());
    }
  }
  // Grams to kg, litres to m^3.
  const double amount = o.amount / 1000;
  DriverFit fit;
  if (Status s = FitDriver(free_air, o.fixed_re, o.kind, amount, second, o.sd_cm2 / 1e4, &fit); !s.ok()) {
    return fail(s.message());
  }
  std::string report = FitLine(o.free_path, free_air.curve, fit.free_air);
  if (o.kind != SecondMeasurement::kNone) report += FitLine(o.second_path, second.curve, fit.second);
  report += ParameterTable(fit.parameters);
  report += SonosimOptions(fit.parameters.free_air);
  if (!writes) {
    std::fputs(report.c_str(), stdout);
    return 0;
  }
  const std::string csv = DriverCsv(fit.parameters, o);
  std::vector<DriverRecord> records;
  if (Status s = RecordsFromCsv(csv, &records); !s.ok()) return fail("the fitted driver cannot be stored: " + s.message());
  size_t total = 0;
  if (!o.store_path.empty()) {
    if (Status s = AddToLibrary(o.store_path, records, ImportMode::kAppend, &total); !s.ok()) {
      return fail(s.message());
    }
  }
  if (!o.csv_path.empty()) {
    if (Status s = WriteFileAtomically(o.csv_path, csv); !s.ok()) return fail(s.message());
  }
  // A CSV on standard output keeps the report out of the data.
  std::fputs(report.c_str(), o.csv_path == "-" ? stderr : stdout);
  FILE* summary = o.csv_path == "-" ? stderr : stdout;
  if (!o.csv_path.empty() && o.csv_path != "-") std::fprintf(summary, "spkrtool: driver written to %s\n", o.csv_path.c_str());
  if (!o.store_path.empty()) {
    std::fprintf(summary, "spkrtool: driver appended to %s, which holds %zu %s now\n", o.store_path.c_str(), total,
                 total == 1 ? "driver" : "drivers");
  }
  return 0;
}

}  // namespace sono
