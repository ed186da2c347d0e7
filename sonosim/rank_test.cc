// sonosim --rank through the built program: a small database whose ranking
// and reasons follow from closed-form results, the starter database's
// ranking against single runs of sonosim on the same drivers and boxes, and
// the options' refusals.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "records/driver_record.h"
#include "testing/test_support.h"

namespace sono {
namespace {

using json = nlohmann::json;
constexpr double kPi = std::numbers::pi;
const std::string kStarter = SONO_STARTER_DATABASE;

int RunSim(const std::string& args, std::string* out, std::string* err) {
  TempDir dir{"sonosim"};
  const std::string command = std::string(SONO_BIN_DIR) + "/sonosim " + args + " >" + dir.File("out") + " 2>" +
                              dir.File("err");
  const int status = std::system(command.c_str());
  *out = ReadBytes(dir.File("out"));
  *err = ReadBytes(dir.File("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& args) {
  std::string out, err;
  EXPECT_EQ(0, RunSim(args, &out, &err)) << args << ": " << err;
  return out;
}

json JsonOutput(const std::string& args) { return json::parse(Output(args), nullptr, false); }

// The JSON of a run that may be refused (null then).
json JsonIfAnswered(const std::string& args) {
  std::string out, err;
  return RunSim(args, &out, &err) == 0 ? json::parse(out, nullptr, false) : json();
}

// CSV rows as maps from the header's names.
std::vector<std::map<std::string, std::string>> CsvRows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> header;
  std::istringstream names(line);
  for (std::string n; std::getline(names, n, ',');) header.push_back(n);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::map<std::string, std::string> row;
    std::istringstream fields(line);
    size_t i = 0;
    for (std::string f; i < header.size(); ++i) {
      if (!std::getline(fields, f, ',')) f.clear();
      row[header[i]] = f;
    }
    rows.push_back(row);
  }
  return rows;
}

struct Driver {
  const char* model;
  float fs, vas_ft3, qes, qms, re, xmax_mm, sd_cm2, power_w;
};

double PistonDiameterIn(double sd_cm2) { return std::sqrt(4 * sd_cm2 * 1e-4 / kPi) / 0.0254; }

std::string MakeDatabase(const TempDir& dir, const std::vector<Driver>& drivers) {
  std::string bytes;
  for (const Driver& d : drivers) {
    DriverRecord r;
    r.SetText(TextField::kModelNumber, d.model);
    r.SetText(TextField::kManufacturer, "MAKER");
    const std::pair<NumberField, float> kNumbers[] = {
        {NumberField::kFs, d.fs},
        {NumberField::kVasFt3, d.vas_ft3},
        {NumberField::kQes, d.qes},
        {NumberField::kQms, d.qms},
        {NumberField::kPowerRating, d.power_w},
        {NumberField::kRe, d.re},
        {NumberField::kXmaxIn, d.xmax_mm / 25.4f},
        {NumberField::kPistonDiameterIn, static_cast<float>(PistonDiameterIn(d.sd_cm2))},
        {NumberField::kQts, d.qes * d.qms / (d.qes + d.qms)},
    };
    for (const auto& [field, value] : kNumbers) EXPECT_TRUE(r.SetNumber(field, value).ok());
    bytes.append(reinterpret_cast<const char*>(r.bytes().data()), kRecordSize);
  }
  const std::string path = dir.File("SPKRLIB");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Far below its cut-off a closed box radiates what its cone moves: at 1 m in
// half space the peak pressure is rho0 w^2 Sd x / (2 pi), whatever the box.
double ExcursionLimitedSplDb(double f_hz, double sd_cm2, double xmax_mm) {
  const double w = 2 * kPi * f_hz;
  const double peak_pa = 1.18 * w * w * (sd_cm2 * 1e-4) * (xmax_mm * 1e-3) / (2 * kPi);
  return 20 * std::log10(peak_pa / std::sqrt(2.0) / 20e-6);
}

// A closed box of a driver of total Q `qts` has Qtc = qts sqrt(1 + Vas / Vb),
// and a second-order response of Q above 1/sqrt(2) peaks at
// Q^2 / sqrt(Q^2 - 1/4): 1 dB at Q 0.95653.
double SmallestFlatClosedBoxFt3(double qts, double vas_ft3) {
  const double g = std::pow(10.0, 1.0 / 20);
  const double q2 = (g * g + std::sqrt(g * g * g * g - g * g)) / 2;  // q^4 = g^2 (q^2 - 1/4)
  return vas_ft3 / (q2 / (qts * qts) - 1);
}

// At 20 Hz, far below the boxes' cut-offs and with power to spare, each
// driver's SPL is limited by its Xmax alone: 12 mm reaches 6.02 dB more than
// 6 mm on the same cone; 91 dB is between them. The driver of Qts 0.8 reaches
// the SPL but peaks by more than 1 dB in every closed box up to 40 litres.
TEST(Rank, HandWorkedSmallDatabase) {
  TempDir dir{"rank"};
  const std::vector<Driver> drivers = {
      {"LONG", 30, 2, 0.5f, 5, 6, 12, 500, 5000},
      {"SHORT", 30, 2, 0.5f, 5, 6, 6, 500, 5000},
      {"PEAKY", 30, 0.72f, 0.9f, 7.2f, 6, 20, 500, 5000},
      {"SMALL", 30, 2, 0.5f, 5, 6, 12, 300, 5000},
  };
  const std::string db = MakeDatabase(dir, drivers);
  const auto rows = CsvRows(Output("--rank --database " + db + " --boxes closed --max-vb-l 40 --spl-db 91 --at-hz 20 --by spl"));
  ASSERT_EQ(4u, rows.size());
  // Ranked by SPL: 12 mm on 500 cm^2, then on 300 cm^2 (4.4 dB less, still
  // above 91 dB); the others left out in record order.
  EXPECT_EQ("LONG", rows[0].at("model"));
  EXPECT_EQ("1", rows[0].at("rank"));
  EXPECT_EQ("SMALL", rows[1].at("model"));
  EXPECT_EQ("2", rows[1].at("rank"));
  const double long_db = ExcursionLimitedSplDb(20, 500, 12), small_db = ExcursionLimitedSplDb(20, 300, 12);
  ASSERT_GT(small_db, 91);
  ASSERT_LT(ExcursionLimitedSplDb(20, 500, 6), 91);
  // Through the stored singles (Xmax in inches, the diameter) to 1e-5 dB.
  EXPECT_NEAR(long_db, std::stod(rows[0].at("spl_db")), 1e-5);
  EXPECT_NEAR(small_db, std::stod(rows[1].at("spl_db")), 1e-5);
  EXPECT_EQ("Xmax", rows[0].at("limit"));
  EXPECT_EQ("closed", rows[0].at("box"));

  EXPECT_EQ("SHORT", rows[2].at("model"));
  EXPECT_EQ("", rows[2].at("rank"));
  EXPECT_EQ("Xmax reached at 20 Hz", rows[2].at("reason"));
  EXPECT_EQ("", rows[2].at("box"));
  EXPECT_EQ("PEAKY", rows[3].at("model"));
  const double needs_ft3 = SmallestFlatClosedBoxFt3(0.8, 0.72);
  const double needs_l = needs_ft3 / 0.03533569;
  ASSERT_GT(needs_l - std::floor(needs_l), 0.2);  // the rounding up is not on the edge
  EXPECT_EQ("needs " + std::to_string(static_cast<int>(std::ceil(needs_l))) + " litres", rows[3].at("reason"));

  // The smallest box that meets the goal is the smallest flat one: Qtc at
  // 0.95653 (Qts 5/11 and Vas 2 ft^3), to the search's 0.2 %.
  const auto smallest = CsvRows(Output("--rank --database " + db + " --boxes closed --spl-db 91 --at-hz 20 --by size"));
  ASSERT_EQ("LONG", smallest[0].at("model"));
  EXPECT_NEAR(SmallestFlatClosedBoxFt3(5.0 / 11, 2), std::stod(smallest[0].at("vb_ft3")), 0.003 * 0.6);
  EXPECT_NEAR(1, std::stod(smallest[0].at("hump_db")), 0.01);
  EXPECT_EQ("SMALL", smallest[1].at("model"));  // the same box: the lower record first

  // In ft^3 when the volume is given so.
  const auto ft3 = CsvRows(Output("--rank --database " + db + " --boxes closed --max-vb 1.4 --find peaky"));
  ASSERT_EQ(1u, ft3.size());
  EXPECT_EQ("needs " + std::to_string(std::ceil(100 * needs_ft3) / 100).substr(0, 4) + " ft^3", ft3[0].at("reason"));
  // Exactly 1.4 ft^3 is the box of every driver that meets the goal.
  for (const auto& row : CsvRows(Output("--rank --database " + db + " --boxes closed --vb 1.4"))) {
    if (!row.at("rank").empty()) {
      EXPECT_EQ("1.4", row.at("vb_ft3")) << row.at("model");
    }
  }
}

// The vented box found for the lowest f3 is at least as good as the ideal
// vented alignment of the driver, wherever that alignment is a box the
// ranking could have chosen (within 20 ft^3, flat within 1 dB).
TEST(Rank, VentedBoxAtLeastAsGoodAsTheIdealAlignment) {
  const json ranked = JsonOutput("--rank --database " + kStarter + " --boxes vented --json");
  ASSERT_TRUE(ranked.is_object());
  int compared = 0;
  for (const json& d : ranked["drivers"]) {
    const int record = d["record"];
    if (record % 15 != 0 || d["boxes"].empty()) continue;
    const json ideal = JsonIfAnswered("--database " + kStarter + " --record " + std::to_string(record) +
                                  " --frequencies 10:200:1 --json");
    if (!ideal.is_object()) continue;  // an ideal box the design model refuses
    double hump = 0;
    for (const json& row : ideal["results"]) hump = std::max(hump, row["response_db"].get<double>());
    if (hump > 1 || ideal["figures"]["f3_hz"].is_null()) continue;
    const json& box = d["boxes"][0];
    ASSERT_TRUE(box["meets"].get<bool>()) << record;
    EXPECT_LE(box["f3_hz"].get<double>(), ideal["figures"]["f3_hz"].get<double>()) << "record " << record;
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

// Every box of a ranking is the design a single run of sonosim gives for that
// driver and box: the same true f3 to the last digit, the same hump, and the
// SPL at the goal's frequency that its limits give there (Xmax as the one-way
// peak and the power rating in --xmax-peak's max_spl_db, the vent's 17 m/s
// from its air speed at a power).
TEST(Rank, RankedBoxesAreWhatOneDesignGives) {
  const std::string goal = "--max-vb-l 50 --spl-db 98 --at-hz 35 --input-power 200";
  const json ranked = JsonOutput("--rank --database " + kStarter + " " + goal + " --json");
  ASSERT_TRUE(ranked.is_object());
  int compared = 0;
  std::map<std::string, int> limits;
  for (const json& d : ranked["drivers"]) {
    const int record = d["record"];
    if (record % 40 != 1) continue;
    for (const json& box : d["boxes"]) {
      if (box["design"].is_null()) continue;
      std::string design = "--database " + kStarter + " --record " + std::to_string(record);
      for (const auto& [key, value] : box["design"].items()) {
        design += " --" + std::string(key == "vb_ft3" ? "vb" : key == "fb_hz" ? "fb" : key) + " " + value.dump();
      }
      const json rows = JsonOutput(design + " --frequencies 10:200:1 --json");
      ASSERT_TRUE(rows.is_object()) << design;
      // A response still at or below -3 dB at the rows' top has its f3 above
      // them: no f3, and no box for a goal.
      const bool above = rows["results"].back()["response_db"].get<double>() <= -3;
      if (above) {
        EXPECT_TRUE(box["f3_hz"].is_null()) << design;
      } else {
        EXPECT_EQ(rows["figures"]["f3_hz"].dump(), box["f3_hz"].dump()) << design;
      }
      EXPECT_TRUE(box["f3_upper_hz"].is_null()) << design;
      double hump = 0;
      for (const json& row : rows["results"]) hump = std::max(hump, row["response_db"].get<double>());
      EXPECT_EQ(hump, box["hump_db"].get<double>()) << design;

      const bool vented = box["box"] == "vented";
      std::string at = design + " --frequencies 35:35:1 --xmax-peak --input-power 200 --json";
      if (vented) at += " --vent-diameter-in " + box["vent_diameter_in"].dump();
      const json point = JsonOutput(at)["results"][0];
      double spl = std::min(point["max_spl_db"].get<double>(), point["spl_db"].get<double>());
      if (vented) spl = std::min(spl, point["spl_db"].get<double>() + 20 * std::log10(17 / point["vent_velocity_m_s"].get<double>()));
      EXPECT_NEAR(spl, box["spl_db"].get<double>(), 1e-9) << design;
      EXPECT_EQ(!above && box["spl_db"].get<double>() >= 98 && box["hump_db"].get<double>() <= 1,
                box["meets"].get<bool>())
          << design;
      ++limits[box["limit"].get<std::string>()];
      ++compared;
    }
  }
  EXPECT_GT(compared, 25);
  // The case covers every limit.
  for (const char* limit : {"Xmax", "power rating", "input power", "vent speed"}) EXPECT_GT(limits[limit], 0) << limit;
}

// The vent each vented box gets is the largest round one that fits it: its
// length (with end corrections of 0.732 d) and a diameter of room make the
// height of a box of 1.62 : 1 : 0.62, or it is half the box's depth wide.
TEST(Rank, LargestVentThatFits) {
  const json ranked = JsonOutput("--rank --database " + kStarter + " --max-vb-l 60 --boxes vented --find 18sound --json");
  int checked = 0;
  for (const json& d : ranked["drivers"]) {
    for (const json& box : d["boxes"]) {
      if (box["vent_diameter_in"].is_null()) continue;
      // The box's values are singles.
      const double vb = static_cast<float>(box["vb_ft3"].get<double>()) * 0.028316846592;
      const double fb = static_cast<float>(box["fb_hz"].get<double>());
      const double dm = box["vent_diameter_in"].get<double>() * 0.0254;
      const double edge = std::cbrt(vb);
      const double wb = 2 * kPi * fb;
      const double length = 345.0 * 345.0 * (kPi * dm * dm / 4) / (wb * wb * vb) - 0.732 * dm;
      if (std::fabs(dm - 0.31 * edge) < 1e-9) {
        EXPECT_LT(length + dm, 1.62 * edge);
      } else {
        EXPECT_NEAR(1.62 * edge, length + dm, 1e-9);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

// A bandpass4 box of a ranking is the design helper's box of one ripple as
// a single run of sonosim designs it from that ripple: the two chambers
// together, the tuning, the lower cut-off as f3, and the SPL at the goal's
// frequency within Xmax, the power rating and the vent's 17 m/s. A driver
// whose every helper box is larger than allowed needs the smallest of them.
TEST(Rank, BandpassBoxIsTheDesignHelpersBox) {
  TempDir dir{"rank"};
  const std::string db = MakeDatabase(dir, {{"SMALL", 30, 1, 0.5f, 5, 6, 10, 300, 300},
                                            {"LARGE", 22, 8, 0.45f, 5, 6, 10, 500, 300}});
  const std::string goal = "--max-vb-l 60 --spl-db 90 --at-hz 40";
  const json ranked = JsonOutput("--rank --database " + db + " --boxes bandpass4 " + goal + " --json");
  ASSERT_TRUE(ranked.is_object());
  ASSERT_EQ(2u, ranked["drivers"].size());
  const json& small = ranked["drivers"][0];
  ASSERT_EQ("SMALL", small["model"]);
  const json& box = small["boxes"][0];
  ASSERT_EQ("bandpass4", box["box"]);
  ASSERT_TRUE(box["meets"].get<bool>()) << box.dump();
  const std::string single = "--database " + db + " --record 1 --box bandpass4 --bp-ripple " +
                             box["design"]["bp_ripple_db"].dump();
  const json rows = JsonOutput(single + " --frequencies 10:200:1 --json");
  const json& e = rows["enclosure"];
  EXPECT_EQ(static_cast<float>((e["vr_l"].get<double>() + e["vf_l"].get<double>()) / 28.316846592),
            static_cast<float>(box["vb_ft3"].get<double>()));
  EXPECT_EQ(static_cast<float>(e["fb_hz"].get<double>()), static_cast<float>(box["fb_hz"].get<double>()));
  EXPECT_EQ(rows["figures"]["f3_hz"].dump(), box["f3_hz"].dump());
  EXPECT_EQ(rows["figures"]["f3_upper_hz"].dump(), box["f3_upper_hz"].dump());
  const json point = JsonOutput(single + " --frequencies 40:40:1 --xmax-peak --input-power 300 --vent-diameter-in " +
                                box["vent_diameter_in"].dump() + " --json")["results"][0];
  const double spl = std::min({point["max_spl_db"].get<double>(), point["spl_db"].get<double>(),
                               point["spl_db"].get<double>() + 20 * std::log10(17 / point["vent_velocity_m_s"].get<double>())});
  EXPECT_NEAR(spl, box["spl_db"].get<double>(), 1e-9);

  const json& large = ranked["drivers"][1];
  ASSERT_EQ("LARGE", large["model"]);
  double smallest_l = 1e9;
  for (const char* ripple : {"0", "0.35", "1.25"}) {
    const json b = JsonOutput("--database " + db + " --record 2 --box bandpass4 --bp-ripple " + ripple + " --json");
    smallest_l = std::min(smallest_l, b["enclosure"]["vr_l"].get<double>() + b["enclosure"]["vf_l"].get<double>());
  }
  ASSERT_GT(smallest_l, 60);
  EXPECT_EQ("needs " + std::to_string(static_cast<int>(std::ceil(smallest_l))) + " litres", large["reason"]);
  EXPECT_TRUE(large["rank"].is_null());
}

// A bandpass6 box of a ranking is a design helper's 4th-order box with its
// rear chamber vented too: the helper's two chambers, its front vent at the
// helper's tuning, its rear vent between 10 Hz and the helper's lower
// corner. A single run of sonosim of those values gives its cut-offs below
// and above the band, its rise above the 4th-order box (its hump) and the
// SPL at the goal's frequency within Xmax, the power rating and 17 m/s in
// the faster of its two vents.
TEST(Rank, Bandpass6BoxIsWhatOneDesignGives) {
  TempDir dir{"rank"};
  const std::string db = MakeDatabase(dir, {{"SMALL", 30, 1, 0.5f, 5, 6, 10, 300, 300}});
  const std::string goal = "--max-vb-l 60 --spl-db 80 --at-hz 40";
  const json ranked = JsonOutput("--rank --database " + db + " --boxes bandpass4,bandpass6 " + goal + " --json");
  ASSERT_TRUE(ranked.is_object());
  const json& boxes = ranked["drivers"][0]["boxes"];
  ASSERT_EQ(2u, boxes.size());
  const json &fourth = boxes[0], &sixth = boxes[1];
  ASSERT_EQ("bandpass6", sixth["box"]);
  ASSERT_TRUE(sixth["meets"].get<bool>()) << sixth.dump();
  const json& d = sixth["design"];
  const std::string single = "--database " + db + " --record 1 --box bandpass6 --vr " + d["vr_ft3"].dump() +
                             " --vf " + d["vf_ft3"].dump() + " --fr " + d["fr_hz"].dump() + " --ff " + d["ff_hz"].dump();
  const json rows = JsonOutput(single + " --frequencies 10:200:1 --json");
  ASSERT_TRUE(rows.is_object()) << single;
  EXPECT_EQ(rows["figures"]["f3_hz"].dump(), sixth["f3_hz"].dump());
  EXPECT_EQ(rows["figures"]["f3_upper_hz"].dump(), sixth["f3_upper_hz"].dump());
  ASSERT_FALSE(sixth["f3_upper_hz"].is_null());
  EXPECT_GT(sixth["f3_upper_hz"].get<double>(), sixth["f3_hz"].get<double>());
  EXPECT_EQ(static_cast<float>(d["ff_hz"].get<double>()), static_cast<float>(sixth["fb_hz"].get<double>()));

  // The helper's box of one of its ripples, and the rise above it.
  bool helpers = false;
  for (const char* ripple : {"0", "0.35", "1.25"}) {
    const std::string helper = "--database " + db + " --record 1 --box bandpass4 --bp-ripple " + ripple;
    const json b = JsonOutput(helper + " --frequencies 10:200:1 --json");
    const json& e = b["enclosure"];
    if (std::fabs(e["fb_hz"].get<double>() - d["ff_hz"].get<double>()) > 1e-9) continue;
    helpers = true;
    EXPECT_NEAR(e["vr_l"].get<double>(), d["vr_ft3"].get<double>() * 28.316846592, 1e-9);
    EXPECT_NEAR(e["vf_l"].get<double>(), d["vf_ft3"].get<double>() * 28.316846592, 1e-9);
    EXPECT_GE(d["fr_hz"].get<double>(), 10 - 1e-9);
    EXPECT_LE(d["fr_hz"].get<double>(), b["figures"]["f3_hz"].get<double>() * 1.05);
    auto peak = [](const json& run) {
      double top = -1e9;
      for (const json& row : run["results"]) top = std::max(top, row["response_db"].get<double>());
      return top;
    };
    EXPECT_NEAR(std::max(0.0, peak(rows) - peak(b)), sixth["hump_db"].get<double>(), 1e-12);
    EXPECT_LE(sixth["hump_db"].get<double>(), 1);
  }
  EXPECT_TRUE(helpers) << d.dump();

  const json point = JsonOutput(single + " --frequencies 40:40:1 --xmax-peak --input-power 300 --vent-diameter-in " +
                                sixth["vent_diameter_in"].dump() + " --json")["results"][0];
  const double fastest = std::max(point["vent_velocity_m_s"].get<double>(), point["rear_vent_velocity_m_s"].get<double>());
  const double spl = std::min({point["max_spl_db"].get<double>(), point["spl_db"].get<double>(),
                               point["spl_db"].get<double>() + 20 * std::log10(17 / fastest)});
  EXPECT_NEAR(spl, sixth["spl_db"].get<double>(), 1e-9);

  // CSV: the upper cut-off beside f3, empty for a box without one.
  const std::vector<std::map<std::string, std::string>> csv =
      CsvRows(Output("--rank --database " + db + " --boxes closed " + goal));
  ASSERT_EQ(1u, csv.size());
  ASSERT_EQ(1u, csv[0].count("f3_upper_hz"));
  EXPECT_EQ("", csv[0].at("f3_upper_hz"));
  EXPECT_FALSE(fourth["f3_upper_hz"].is_null());
}

// A passive-radiator box of a ranking is the box a single run of sonosim
// gives with that radiator tuned to the box's Fb by its added mass (the SPL
// within Xmax to a millionth of a dB).
TEST(Rank, PassiveRadiatorBoxIsWhatOneDesignGives) {
  TempDir dir{"rank"};
  const std::string db = MakeDatabase(dir, {{"W", 30, 2, 0.5f, 5, 6, 10, 300, 300}});
  const std::string radiator = "--pr-fs 20 --pr-qms 6 --pr-vas-l 40 --pr-sd-cm2 500 --pr-xmax-mm 15";
  const json ranked = JsonOutput("--rank --database " + db + " --boxes passive-radiator --max-vb-l 60 --spl-db 90 "
                                 "--at-hz 40 " + radiator + " --json");
  ASSERT_TRUE(ranked.is_object());
  const json& box = ranked["drivers"][0]["boxes"][0];
  ASSERT_EQ("passive-radiator", box["box"]);
  ASSERT_FALSE(box["design"].is_null()) << box.dump();
  std::string single = "--database " + db + " --record 1";
  for (const auto& [key, value] : box["design"].items()) {
    std::string option = key == "vb_ft3" ? "vb" : key == "pr_fs_hz" ? "pr-fs" : key == "pr_fb_hz" ? "pr-fb" : key;
    std::replace(option.begin(), option.end(), '_', '-');
    single += " --" + option + " " + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  EXPECT_EQ(box["fb_hz"], box["design"]["pr_fb_hz"]);
  const json rows = JsonOutput(single + " --frequencies 10:200:1 --json");
  ASSERT_TRUE(rows.is_object()) << single;
  EXPECT_EQ(rows["figures"]["f3_hz"].dump(), box["f3_hz"].dump()) << single;
  const json point = JsonOutput(single + " --frequencies 40:40:1 --xmax-peak --input-power 300 --json")["results"][0];
  EXPECT_NEAR(std::min(point["max_spl_db"].get<double>(), point["spl_db"].get<double>()), box["spl_db"].get<double>(),
              1e-6) << box.dump();
  EXPECT_TRUE(box["meets"].get<bool>()) << box.dump();
}

TEST(Rank, SameOrderEveryRun) {
  const std::string args = "--rank --database " + kStarter + " --max-vb-l 40 --spl-db 100 --at-hz 40";
  const std::string first = Output(args);
  EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 700);
  for (int run = 0; run < 3; ++run) EXPECT_EQ(first, Output(args));
  EXPECT_EQ(Output(args + " --json"), Output(args + " --json"));
}

TEST(Rank, Refusals) {
  TempDir dir{"rank"};
  const std::string db = "--rank --database " + MakeDatabase(dir, {{"W", 30, 2, 0.5f, 5, 6, 8, 300, 200}}) + " ";
  const struct {
    std::string args;
    std::string err;
  } kCases[] = {
      {db + "--spl-db 100", "--spl-db needs --at-hz (the frequency the SPL is wanted at)"},
      {db + "--by spl", "--by spl needs --at-hz"},
      {db + "--by size", "--by size needs a goal the smallest box must meet: --f3-max or --spl-db"},
      {db + "--by loud", "--by loud: f3, spl, size or flat"},
      {db + "--boxes closed,horn", "--boxes holds \"horn\": the kinds are closed, vented, passive-radiator, bandpass4, "
                                   "bandpass6"},
      {db + "--at-hz 300", "--at-hz 300 is outside 10 to 200 Hz"},
      {db + "--max-vb 25", "--max-vb 25 is outside the boxes the design takes: above 0 to 20 ft^3 (566 litres)"},
      {db + "--max-vb 1 --vb-l 20", "give the box volume once: --max-vb, --max-vb-l, --vb or --vb-l"},
      {db + "--record 1", "--rank designs every driver of --database; leave out --record, --model and the "
                          "driver's parameters"},
      {db + "--fb 30", "--fb has no place in --rank, which designs each box itself"},
      {db + "--box bandpass4", "--box has no place in --rank, which designs each box itself"},
      {db + "--boxes passive-radiator --pr-fb 30", "--pr-added-mass-g or --pr-fb has no place in --rank, which "
                                                   "designs each box itself"},
      {db + "--boxes passive-radiator", "--boxes passive-radiator needs the radiator: --pr-fs, --pr-qms and "
                                        "--pr-vas-l (or --pr-mmp-g, --pr-cmp-mm-n and --pr-rmp), --pr-sd-cm2 and "
                                        "--pr-xmax-mm"},
      {db + "--pr-fs 20 --pr-qms 6", "a radiator needs --boxes with passive-radiator"},
      {db + "--mounting isobaric", "--mounting and --wiring need --drivers 2"},
      {"--fs 30 --qts 0.4 --vas-ft3 3 --xmax-in 0.2 --max-vb 2",
       "--max-vb, --max-vb-l, --boxes, --f3-max, --spl-db, --at-hz, --by and --find go with --rank"},
      {"--rank --database " + dir.File("none"), "cannot read the driver file " + dir.File("none")},
  };
  for (const auto& c : kCases) {
    std::string out, err;
    EXPECT_EQ(2, RunSim(c.args, &out, &err)) << c.args;
    EXPECT_EQ("sonosim: " + c.err + "\n", err) << c.args;
    EXPECT_EQ("", out) << c.args;
  }
}

}  // namespace
}  // namespace sono
