// POST /api/fit: a measured driver's parameters from its impedance curves.
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>

#include "model/design_fields.h"
#include "model/impedance_fit.h"
#include "records/curve_file.h"
#include "sonoweb/api.h"
#include "sonoweb/request.h"
#include "sonoweb/responses.h"

namespace sono {

namespace {

using json = nlohmann::ordered_json;

constexpr double kSquareCmPerSquareInch = 6.4516;

json Single(double value) { return SingleJson(static_cast<float>(value)); }
json KnownOrNull(double value) { return value > 0 ? Single(value) : json(nullptr); }

json Array(const std::vector<CurvePoint>& points, double CurvePoint::*field) {
  json out = json::array();
  for (const CurvePoint& p : points) out.push_back(Single(p.*field));
  return out;
}

// A curve as measured and as the fitted model has it, on the measured
// frequencies, with how well they agree.
json CurveJson(const char* name, const Curve& measured, const ImpedanceFit& fit) {
  const Curve model = fit.model.CurveLike(measured);
  return {{"curve", name},
          {"points", measured.points.size()},
          {"rms_ohm", Single(fit.rms_ohm)},
          {"rms_percent", Single(fit.rms_percent)},
          {"fs_hz", Single(fit.model.fs)},
          {"qms", Single(fit.model.qms)},
          {"qes", Single(fit.model.qes)},
          {"frequency_hz", Array(measured.points, &CurvePoint::hz)},
          {"measured_ohm", Array(measured.points, &CurvePoint::magnitude)},
          {"measured_phase_deg", Array(measured.points, &CurvePoint::third)},
          {"model_ohm", Array(model.points, &CurvePoint::magnitude)},
          {"model_phase_deg", Array(model.points, &CurvePoint::third)}};
}

}  // namespace

ApiResponse FitRoute(std::string_view body) {
  nlohmann::json request;
  if (auto e = ParseBody(body, &request)) return Refused(*e);
  if (auto e = CheckKeys(request, "", {"free_air", "second", "added_mass_g", "box_l", "sd_cm2", "piston_diameter_in",
                                       "re_ohm", "xmax_mm", "power_w"})) {
    return Refused(*e);
  }
  struct Number {
    const char* name;
    std::optional<double> value;
  };
  Number numbers[] = {{"added_mass_g", {}}, {"box_l", {}}, {"sd_cm2", {}}, {"piston_diameter_in", {}},
                      {"re_ohm", {}},       {"xmax_mm", {}}, {"power_w", {}}};
  for (Number& n : numbers) {
    if (auto e = ReadNumber(request, "", n.name, &n.value)) return Refused(*e);
    if (n.value && !(*n.value > 0)) return Refused({n.name, std::string(n.name) + " must be above 0"});
  }
  const auto& [mass, box, sd_cm2, piston_in, re, xmax_mm, power_w] = numbers;
  if (mass.value && box.value) return Refused({"box_l", "give added_mass_g or box_l, not both"});
  if (sd_cm2.value && piston_in.value) {
    return Refused({"piston_diameter_in", "give sd_cm2 or piston_diameter_in, not both"});
  }
  const bool has_second = mass.value || box.value;

  NamedCurve free_air{"free_air", {}}, second{"second", {}};
  for (NamedCurve* c : {&free_air, &second}) {
    const auto text = request.find(c->name);
    const bool given = text != request.end() && !text->is_null();
    if (c == &second && !given && !has_second) continue;
    if (c == &second && !has_second) return Refused({"second", "second needs added_mass_g or box_l"});
    if (!given) return Refused({c->name, c->name + " is missing: the text of a ZMA file"});
    if (!text->is_string()) return Refused({c->name, c->name + " must be the text of a ZMA file"});
    if (Status s = ParseCurve(text->get_ref<const std::string&>(), CurveKind::kImpedance, &c->curve); !s.ok()) {
      return Refused({c->name, c->name + " " + s.message()});
    }
  }
  const SecondMeasurement kind =
      mass.value ? SecondMeasurement::kAddedMass : box.value ? SecondMeasurement::kBox : SecondMeasurement::kNone;
  // Grams to kg, litres to m^3.
  const double amount = (mass.value ? *mass.value : box.value.value_or(0)) / 1000;
  const double sd_m2 = sd_cm2.value ? *sd_cm2.value / 1e4 : piston_in.value ? PistonAreaM2(*piston_in.value) : 0;
  DriverFit fit;
  if (Status s = FitDriver(free_air, re.value.value_or(0), kind, amount, second, sd_m2, &fit); !s.ok()) {
    const std::string& m = s.message();
    return Refused({m.starts_with("second") ? "second" : "free_air", m});
  }

  const DriverParameters& p = fit.parameters;
  const ImpedanceModel& m = p.free_air;
  const bool lossy = m.coil == CoilModel::kLossyInductance;
  json parameters = {{"re_ohm", Single(m.re)},
                     {"fs_hz", Single(m.fs)},
                     {"qms", Single(m.qms)},
                     {"qes", Single(m.qes)},
                     {"qts", Single(m.qts())},
                     {"le_mh", Single(m.le_h * 1000)},
                     {"l2_mh", lossy ? Single(m.l2_h * 1000) : json(nullptr)},
                     {"r2_ohm", lossy ? Single(m.r2) : json(nullptr)},
                     {"coil", lossy ? "lossy inductance" : "semi-inductance"},
                     {"k", lossy ? json(nullptr) : Single(m.k)},
                     {"n", lossy ? json(nullptr) : Single(m.n)},
                     {"mms_g", KnownOrNull(p.mms_kg * 1000)},
                     {"cms_mm_per_n", KnownOrNull(p.cms_m_per_n * 1000)},
                     {"bl_tm", KnownOrNull(p.bl_tm)},
                     {"vas_l", KnownOrNull(p.vas_m3 * 1000)},
                     {"sd_cm2", KnownOrNull(p.sd_m2 * 1e4)}};
  // What /api/simulate and /api/drivers take: what is not known is left out.
  json driver = {{"fs_hz", Single(m.fs)}, {"qes", Single(m.qes)}, {"qms", Single(m.qms)}, {"re_ohm", Single(m.re)}};
  if (p.vas_m3 > 0) driver["vas_l"] = Single(p.vas_m3 * 1000);
  if (p.sd_m2 > 0) {
    const double sd_in2 = p.sd_m2 * 1e4 / kSquareCmPerSquareInch;
    driver["piston_diameter_in"] = Single(2 * std::sqrt(sd_in2 / std::numbers::pi));
  }
  if (xmax_mm.value) driver["xmax_mm"] = Single(*xmax_mm.value);
  if (power_w.value) driver["power_w"] = Single(*power_w.value);
  json fits = json::array({CurveJson("free_air", free_air.curve, fit.free_air)});
  if (kind != SecondMeasurement::kNone) fits.push_back(CurveJson("second", second.curve, fit.second));
  // The fitted coil as /api/simulate's "analysis" takes it, by the table's names.
  json coil;
  const auto put = [&](DesignField f, double v) {
    coil[FieldName(f, Face::kSonoweb).substr(std::string_view("analysis.").size())] = v;
  };
  put(DesignField::kLe, m.le_h * 1000);
  if (lossy) {
    put(DesignField::kLeL2, m.l2_h * 1000);
    put(DesignField::kLeR2, m.r2);
  } else {
    put(DesignField::kLeK, m.k);
    put(DesignField::kLeN, m.n);
  }
  const json answer = {{"parameters", parameters}, {"driver", driver}, {"analysis", coil}, {"fits", fits}};
  return {200, answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"};
}

}  // namespace sono
