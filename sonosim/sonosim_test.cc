#include "sonosim/sonosim.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "model/simulation.h"
#include "records/driver_record.h"
#include "sonomain/session/screen.h"
#include "sonomain/session/test_session.h"
#include "sonosim/design.h"
#include "sonosim/output.h"

namespace sono {
namespace {

// A one-record driver file: Fs 30, Vas 2 ft^3, Qes 0.5, Qms 2, Re 6, Xmax
// 0.25 in, diameter 8 in, 50 W.
std::string MakeDatabase(const TempDir& dir) {
  DriverRecord r;
  r.SetText(TextField::kModelNumber, "W1");
  r.SetText(TextField::kManufacturer, "MAKER");
  const std::pair<NumberField, float> kNumbers[] = {
      {NumberField::kFs, 30},      {NumberField::kVasFt3, 2},           {NumberField::kQes, 0.5f},
      {NumberField::kQms, 2},      {NumberField::kPowerRating, 50},     {NumberField::kRe, 6},
      {NumberField::kXmaxIn, 0.25f}, {NumberField::kPistonDiameterIn, 8}, {NumberField::kQts, 0.41f},
      {NumberField::kVb, 1},       {NumberField::kFb, 20},              {NumberField::kSystemOrder, 4},
      {NumberField::kEqFrequency, 20}, {NumberField::kEqDamping, 0},
  };
  for (const auto& [field, value] : kNumbers) EXPECT_TRUE(r.SetNumber(field, value).ok());
  const std::string path = dir.File("SPKRLIB");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes().data()), kRecordSize);
  return path;
}

// The figures the plots show in their legends.
struct PlotFigures {
  float three_db_hz, ten_db_hz, hump_db, pmin_w;
};

// sonomain's screens from `first` with the designer's answers, up to the
// output menu; then the Bode and the excursion-limit plot for their figures
// (each plot starts its points afresh, so they are taken after each plot).
DesignState ThroughTheScreens(const std::string& database, Screen first, std::vector<std::string> answers,
                              PlotFigures* figures) {
  answers.push_back("");  // RETURN after the Bode plot
  answers.push_back("");  // and after the excursion-limit plot
  TestSession t(answers);
  t.state.DatabaseFileSpec = database;
  Screen next = first;
  for (int steps = 0; next != Screen::kOutputMenu && steps < 50; ++steps) next = Dispatch(next, t.session);
  EXPECT_EQ(Screen::kOutputMenu, next);
  EXPECT_EQ(Screen::kOutputMenu, Dispatch(Screen::kBodePlot, t.session));
  figures->three_db_hz = t.state.ThreeDbPoint;
  figures->ten_db_hz = t.state.TenDbPoint;
  figures->hump_db = t.state.HumpDb;
  EXPECT_EQ(Screen::kOutputMenu, Dispatch(Screen::kExcursionPlot, t.session));
  figures->pmin_w = t.state.Pmin;
  return t.state;
}

std::vector<std::vector<float>> CsvNumbers(const std::string& csv, std::string* header) {
  std::istringstream in(csv);
  std::getline(in, *header);
  std::vector<std::vector<float>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<float> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) row.push_back(f.empty() ? -1.0f : std::strtof(f.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

void ExpectSameArrays(const DesignState& d, const std::string& csv, const std::string& which) {
  std::string header;
  const std::vector<std::vector<float>> rows = CsvNumbers(csv, &header);
  EXPECT_EQ("frequency_hz,response_db,max_spl_db,max_power_w,vent_flow", header);
  ASSERT_EQ(191u, rows.size()) << which;
  for (int f = 10; f <= 200; ++f) {
    const std::vector<float>& row = rows[f - 10];
    ASSERT_EQ(5u, row.size());
    EXPECT_EQ(d.FrequencyHz[f], row[0]) << which << " at " << f;
    EXPECT_EQ(d.RelativeResponseDb[f], row[1]) << which << " at " << f;
    EXPECT_EQ(d.MaxSplDb[f], row[2]) << which << " at " << f;
    EXPECT_EQ(d.MaxInputPowerW[f], row[3]) << which << " at " << f;
    EXPECT_EQ(d.VentFlow[f], row[4]) << which << " at " << f;
  }
}

// The same design through sonomain's screens and through sonosim: every
// number of the arrays and every figure of the plots is the same single.
TEST(SameAsSonomain, LoadedAndTypedDrivers) {
  TempDir dir{"sonosim"};
  const std::string db = MakeDatabase(dir);
  const struct {
    const char* what;
    Screen first;
    std::vector<std::string> answers;  // through sonomain's screens
    std::vector<std::string> args;     // sonosim
  } kCases[] = {
      {"record, two isobaric drivers in series, order 6 with its defaults",
       Screen::kRecordDisplay,
       {"", "2", "3", "2", "6", "", "", "", ""},
       {"--database", db, "--record", "1", "--drivers", "2", "--mounting", "isobaric", "--wiring", "series",
        "--order", "6"}},
      {"record by model, first pass defaults", Screen::kRecordDisplay, {"", "1", "", "", ""},
       {"--database", db, "--model", "W1"}},
      {"typed driver, Q unknown, Vas in litres, Xmax in mm, order 3",
       Screen::kBeginDesign,
       // The first pass of a closed box takes the ideal volume unasked.
       {"32", "0.45", "0", "85", "0", "0", "60", "0", "6", "6", "8", "3", "45"},
       {"--fs", "32", "--qts", "0.45", "--vas-l", "85", "--power", "60", "--xmax-mm", "6", "--re", "6",
        "--piston-diameter-in", "8", "--order", "3", "--eq-frequency", "45"}},
      {"typed driver, order 5 with a chosen box", Screen::kBeginDesign,
       {"30", "0.4", "3", "0.44", "4.4", "", "0.2", "", "", "5", "2.5", "33", "25"},
       {"--fs", "30", "--qts", "0.4", "--vas-ft3", "3", "--qes", "0.44", "--qms", "4.4", "--xmax-in", "0.2",
        "--order", "5", "--vb", "2.5", "--fb", "33", "--eq-frequency", "25"}},
  };
  for (const auto& c : kCases) {
    PlotFigures plots;
    const DesignState d = ThroughTheScreens(db, c.first, c.answers, &plots);
    std::string out, err;
    ASSERT_EQ(0, RunSonosim(c.args, &out, &err)) << c.what << ": " << err;
    ExpectSameArrays(d, out, c.what);

    // A sweep of one step is the design itself, with the plots' figures.
    std::vector<std::string> sweep = c.args;
    const std::string vb = ShortestNumber(d.Vb);
    sweep.insert(sweep.end(), {"--sweep-vb", vb + ":" + vb + ":1"});
    ASSERT_EQ(0, RunSonosim(sweep, &out, &err)) << c.what << ": " << err;
    std::string header;
    const std::vector<std::vector<float>> rows = CsvNumbers(out, &header);
    EXPECT_EQ("vb_ft3,fb_hz,minus_3db_hz,minus_10db_hz,hump_db,pmin_w", header);
    ASSERT_EQ(1u, rows.size()) << c.what;
    const std::vector<float> expected = {d.Vb, IsClosedBox(d.SystemOrder) ? -1.0f : d.Fb, plots.three_db_hz,
                                         plots.ten_db_hz, plots.hump_db, plots.pmin_w};
    EXPECT_EQ(expected, rows[0]) << c.what;
  }
}

// The worked order-4 design (Fs 30, Qts 0.4, Vas 3, Vb 3, Fb 30): response
// -38.3, -14.3, -2.65 dB at 10, 20, 30 Hz and 9.55 W at 10 Hz.
TEST(Sonosim, WorkedOrder4DesignAndSweepRows) {
  const std::vector<std::string> driver = {"--fs", "30", "--qes", "0.44", "--qms", "4.4", "--vas-ft3", "3",
                                           "--xmax-in", "0.2"};
  std::vector<std::string> args = driver;
  args.insert(args.end(), {"--vb", "3", "--fb", "30"});
  std::string out, err;
  ASSERT_EQ(0, RunSonosim(args, &out, &err)) << err;
  EXPECT_NE(std::string::npos, out.find("\n10,-38.26,60.63,9.55,")) << out.substr(0, 200);
  EXPECT_NE(std::string::npos, out.find("\n20,-14.28,88.68,24.34,"));
  EXPECT_NE(std::string::npos, out.find("\n30,-2.65,105.19,75,"));

  // Rows of a Vb by Fb grid, Vb outer; decimal steps end on B.
  args = driver;
  args.insert(args.end(), {"--sweep-vb", "2:3:0.5", "--sweep-fb", "28:30:1"});
  ASSERT_EQ(0, RunSonosim(args, &out, &err)) << err;
  std::string header;
  const std::vector<std::vector<float>> rows = CsvNumbers(out, &header);
  ASSERT_EQ(9u, rows.size());
  EXPECT_EQ(2.5f, rows[4][0]);
  EXPECT_EQ(29, rows[4][1]);
  EXPECT_EQ(3, rows[8][0]);
  EXPECT_EQ(30, rows[8][1]);
  EXPECT_EQ(11u, SweepValues({1, 2, 0.1}).size());
  EXPECT_EQ(2.0f, SweepValues({1, 2, 0.1}).back());

  // The ideal alignment, as the first screen shows it: 3.24 ft^3, 28.7 Hz.
  args = driver;
  args.push_back("--ideal");
  ASSERT_EQ(0, RunSonosim(args, &out, &err)) << err;
  const IdealAlignment ideal = ComputeIdealAlignment(30, QtsFromQesQms(0.44f, 4.4f), 3);
  EXPECT_EQ("vb_ft3,f3_hz,fb_hz\n" + ShortestNumber(ideal.vb_ft3) + "," + ShortestNumber(ideal.f3_hz) + "," +
                ShortestNumber(ideal.fb_hz) + "\n",
            out);
  args.push_back("--json");
  ASSERT_EQ(0, RunSonosim(args, &out, &err)) << err;
  EXPECT_EQ("{\"vb_ft3\": " + ShortestNumber(ideal.vb_ft3) + ", \"f3_hz\": " + ShortestNumber(ideal.f3_hz) +
                ", \"fb_hz\": " + ShortestNumber(ideal.fb_hz) + "}\n",
            out);
}

TEST(Sonosim, JsonHoldsTheDesignAndEveryRow) {
  std::string out, err;
  ASSERT_EQ(0, RunSonosim({"--fs", "30", "--qts", "0.4", "--vas-ft3", "3", "--xmax-in", "0.2", "--order", "2",
                           "--vb", "1.5", "--json"},
                          &out, &err))
      << err;
  EXPECT_NE(std::string::npos, out.find("\"order\": 2,\n  \"vb_ft3\": 1.5,\n  \"fb_hz\": null,\n"
                                        "  \"eq_frequency_hz\": null,\n  \"eq_damping\": null,\n"
                                        "  \"peak_vent_flow\": 0,\n"))
      << out.substr(0, 400);
  // Closed box, worked values: -28.6 dB at 10 Hz, -0.04 dB at 200 Hz.
  EXPECT_NE(std::string::npos, out.find("{\"frequency_hz\": 10, \"response_db\": -28.6"));
  EXPECT_NE(std::string::npos, out.find("{\"frequency_hz\": 200, \"response_db\": -0.04,"));
  size_t rows = 0;
  for (size_t at = 0; (at = out.find("\"frequency_hz\"", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(191u, rows);
  EXPECT_EQ("}\n", out.substr(out.size() - 2));
}

// A driver from the database is named in the JSON by its maker and model.
TEST(Sonosim, RecordJsonNamesItsMakerAndModel) {
  std::string out, err;
  const std::string starter = std::string(SONO_BIN_DIR) + "/../SPKRLIB";
  ASSERT_EQ(0, RunSonosim({"--database", starter, "--record", "297", "--order", "4", "--json"}, &out, &err)) << err;
  EXPECT_TRUE(out.starts_with("{\n  \"driver\": {\"manufacturer\": \"B&C Speakers\", \"model\": \"5FG44-8\", "
                              "\"fs_hz\": 63, "))
      << out.substr(0, 200);
  ASSERT_EQ(0, RunSonosim({"--database", starter, "--record", "297", "--order", "4", "--curves", "--json"}, &out,
                          &err))
      << err;
  EXPECT_TRUE(out.starts_with("{\n  \"driver\": {\"manufacturer\": \"B&C Speakers\", \"model\": \"5FG44-8\", "))
      << out.substr(0, 200);
}

int RunProgram(const std::string& args, std::string* out, std::string* err) {
  TempDir dir{"sonosim"};
  const std::string command = std::string(SONO_BIN_DIR) + "/sonosim " + args + " >" + dir.File("out") + " 2>" +
                              dir.File("err");
  const int status = std::system(command.c_str());
  *out = ReadBytes(dir.File("out"));
  *err = ReadBytes(dir.File("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Missing or unusable values: one line on stderr, nothing on stdout, status 2.
TEST(Program, ErrorsAreOneLineAndStatus2) {
  TempDir dir{"sonosim"};
  const std::string db = MakeDatabase(dir);
  const std::string driver = "--fs 30 --qts 0.4 --vas-ft3 3 --xmax-in 0.2 ";
  const struct {
    std::string args;
    std::string err;
  } kCases[] = {
      {"--fs 30 --qts 0.4 --vas-ft3 3", "missing --xmax-in or --xmax-mm (the driver's peak excursion)"},
      {"--qts 0.4 --vas-ft3 3 --xmax-in 0.2", "missing --fs (the driver's free-air resonance, Hz)"},
      {"--fs 30 --qts 0 --vas-ft3 3 --xmax-in 0.2", "Cannot simulate: Qts must be above 0 (it is 0)."},
      {driver + "--re 0", "Cannot simulate: Re must be above 0 (it is 0)."},
      {driver + "--qes 0.5 --qms -0.5", "Cannot simulate: Qes + Qms must not be 0 (Qes is 0.5, Qms is -0.5)."},
      {driver + "--order 2 --vb 0", "Cannot simulate: the box volume Vb must be above 0 (it is 0)."},
      {driver + "--vb 25", "--vb 25 is outside 0 to 20 ft^3; give --vb"},
      {driver + "--fb 200", "--fb 200 is outside 10 to 150 Hz; give --fb"},
      {driver + "--order 7", "--order 7 is not one of the orders 2, 3, 3.5 (closed box), 4, 5, 6 (vented box)"},
      {driver + "--order 4.7", "--order 4.7 is not one of the orders 2, 3, 3.5 (closed box), 4, 5, 6 (vented box)"},
      {driver + "--order 2.5 --eq-frequency 30",
       "--order 2.5 is not one of the orders 2, 3, 3.5 (closed box), 4, 5, 6 (vented box)"},
      {driver + "--order 2 --sweep-fb 20:40:5", "--sweep-fb needs a vented order (4, 5 or 6); the order is 2"},
      {driver + "--sweep-vb 0:2:1", "sweep step Vb 0: Cannot simulate: the box volume Vb must be above 0 (it is 0)."},
      {driver + "--sweep-vb 3:2:1", "--sweep-vb 3:2:1: A:B:STEP with STEP above 0 and B not below A"},
      {driver + "--fs thirty", "--fs thirty: not a number"},
      {driver + "--mounting isobaric", "--mounting and --wiring need --drivers 2"},
      {driver + "--bogus", "unknown option --bogus (see --help)"},
      {driver + "--record 1", "give the driver by --record or --model, or by its parameters, not both"},
      {"--database " + db + " --record 2", "there is no record 2: " + db + " holds records 1 to 1"},
      {"--database " + db + " --model W2", "no record of " + db + " has the model number W2"},
      {"--database " + dir.File("none") + " --record 1", "cannot read the driver file " + dir.File("none")},
  };
  for (const auto& c : kCases) {
    std::string out, err;
    EXPECT_EQ(2, RunProgram(c.args, &out, &err)) << c.args;
    EXPECT_EQ("sonosim: " + c.err + "\n", err) << c.args;
    EXPECT_EQ("", out) << c.args;
  }
}

// A project as sonoweb's page saves it: each design is the run of its own
// options, the vent diameter only where the box is vented.
TEST(Program, ProjectRunsEachDesignAsItsOptions) {
  TempDir dir{"sonosim"};
  const std::string db = MakeDatabase(dir);
  const std::string project = dir.File("project.json");
  std::ofstream(project) << R"({"sonoweb_project": 1, "units": "metric", "selected": 1,
    "analysis": {"input_power_w": 10, "vent_diameter_in": 3, "grid": {"from_hz": 5, "to_hz": 2000, "points_per_octave": 12}},
    "designs": [
      {"name": "small vented", "colour": "#1f77b4", "visible": true, "driver_name": "MAKER W1",
       "driver": {"record": 1}, "design": {"order": 4, "vb_ft3": 0.8, "fb_hz": 45}},
      {"name": "closed, typed", "visible": false,
       "driver": {"fs_hz": 30, "qts": 0.4, "vas_l": 85, "xmax_mm": 5, "drivers": 2, "mounting": "isobaric"},
       "design": {"order": 2, "vb_l": 40}, "drive": {"rg_ohm": 0.5, "highpass_q": 0.6, "highpass_hz": 15}},
      {"name": "radiator", "driver": {"record": 1},
       "design": {"box": "passive-radiator", "vb_ft3": 1, "pr_fs_hz": 25, "pr_qms": 6, "pr_vas_l": 30,
                  "pr_sd_cm2": 200, "pr_xmax_mm": 10, "pr_fb_hz": 30}}]})";
  const std::string alone[] = {
      "--database " + db + " --record 1 --order 4 --vb 0.8 --fb 45 --input-power 10 --vent-diameter-in 3 --curves "
      "--per-octave 12 --from 5 --to 2000",
      "--fs 30 --qts 0.4 --vas-l 85 --xmax-mm 5 --drivers 2 --mounting isobaric --order 2 --vb-l 40 "
      "--rg 0.5 --highpass 15,0.6 --input-power 10 --curves --per-octave 12 --from 5 --to 2000",
      "--database " + db + " --record 1 --box passive-radiator --vb 1 --pr-fs 25 --pr-qms 6 --pr-vas-l 30 "
      "--pr-sd-cm2 200 --pr-xmax-mm 10 --pr-fb 30 --input-power 10 --curves --per-octave 12 --from 5 --to 2000"};
  std::string out, err, one, one_err;
  ASSERT_EQ(0, RunProgram("--project " + project + " --database " + db + " --json", &out, &err)) << err;
  const nlohmann::json designs = nlohmann::json::parse(out, nullptr, false)["designs"];
  ASSERT_EQ(3u, designs.size()) << out.substr(0, 500);
  const char* labels[] = {"small vented", "closed, typed", "radiator"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, RunProgram(alone[i] + " --json --design 'label=" + labels[i] + "'", &one, &one_err)) << one_err;
    // Beside the others, a design's rows hold their columns too, null.
    const nlohmann::json want = nlohmann::json::parse(one)["designs"][0];
    nlohmann::json got = designs[i];
    for (size_t r = 0; r < got["results"].size(); ++r) {
      nlohmann::json& row = got["results"][r];
      for (auto it = row.begin(); it != row.end();) {
        it = it->is_null() && !want["results"][r].contains(it.key()) ? row.erase(it) : std::next(it);
      }
    }
    EXPECT_TRUE(want == got) << i;
  }
  EXPECT_EQ("closed, typed", designs[1]["label"]);
  EXPECT_TRUE(designs[1]["results"][0]["vent_velocity_m_s"].is_null());
  EXPECT_FALSE(designs[0]["results"][0]["vent_velocity_m_s"].is_null());
  // CSV: the rows of both, each starting with its design's name.
  ASSERT_EQ(0, RunProgram("--project=" + project + " --database " + db, &out, &err)) << err;
  std::istringstream lines(out);
  int rows = 0;
  for (std::string line; std::getline(lines, line);) rows += line.starts_with("small vented,") || line.starts_with("\"closed, typed\",");
  EXPECT_EQ(2 * designs[0]["results"].size(), static_cast<size_t>(rows));  // the radiator's rows start "radiator,"
  EXPECT_EQ(2000, designs[0]["results"].back()["frequency_hz"]);
  EXPECT_NE(std::string::npos, out.find("\n\"closed, typed\",2000,"));

  const struct {
    std::string text;
    std::string err;
  } kRefused[] = {
      {"[1, 2", "is not JSON"},
      {R"({"designs": []})", "is not a project of sonoweb's page (no \"sonoweb_project\": 1)"},
      {R"({"sonoweb_project": 1, "designs": []})", ": \"designs\" must be a list of at least one design"},
      {R"({"sonoweb_project": 1, "designs": [{"driver": {"record": 1}}]})",
       ": designs[0] needs a \"driver\" and a \"design\""},
      {R"({"sonoweb_project": 1, "designs": [{"driver": {"record": 1}, "design": {"colour": "red"}}]})",
       ": designs[0].design.colour is not a field sonosim knows"},
      {R"({"sonoweb_project": 1, "designs": [{"driver": {"fs_hz": true}, "design": {}}]})",
       ": designs[0].driver.fs_hz must be a number or a text"},
      {R"({"sonoweb_project": 1, "designs": [{"driver": {"record": 1}, "design": {}, "drive": {"highpass_q": 1}}]})",
       ": designs[0].drive.highpass_q needs drive.highpass_hz beside it"},
      {R"({"sonoweb_project": 1, "designs": [{"name": "big", "driver": {"record": 1}, "design": {"vb_ft3": 25}}]})",
       "design \"big\": --vb 25 is outside 0 to 20 ft^3; give --vb"},
  };
  const std::string bad = dir.File("bad.json");
  for (const auto& c : kRefused) {
    std::ofstream(bad, std::ios::trunc) << c.text;
    EXPECT_EQ(2, RunProgram("--project " + bad + " --database " + db, &out, &err)) << c.text;
    EXPECT_NE(std::string::npos, err.find(c.err)) << c.text << "\n" << err;
    EXPECT_EQ("", out) << c.text;
  }
  EXPECT_EQ(2, RunProgram("--project " + dir.File("none.json"), &out, &err));
  EXPECT_NE(std::string::npos, err.find("cannot read the project " + dir.File("none.json"))) << err;
  EXPECT_EQ(2, RunProgram("--project " + project + " --fs 30", &out, &err));
  EXPECT_NE(std::string::npos, err.find("--project gives the drivers and designs")) << err;
}

TEST(Program, HelpListsEveryOption) {
  std::string out, err;
  ASSERT_EQ(0, RunProgram("--help", &out, &err));
  for (const char* option :
       {"--fs HZ", "--vas-ft3 FT3", "--vas-l LITRES", "--qes", "--qms", "--qts", "--re OHMS", "--xmax-in IN",
        "--xmax-mm MM", "--piston-diameter-in IN", "--power W", "--database PATH", "--record N", "--model TEXT",
        "--drivers N", "--mounting", "--wiring", "--order", "--vb FT3", "--fb HZ", "--eq-frequency HZ",
        "--eq-damping D", "--sweep-vb A:B:STEP", "--sweep-fb A:B:STEP", "--ideal", "--json", "-h, --help"}) {
    EXPECT_NE(std::string::npos, out.find("\n  " + std::string(option))) << option;
  }
  // --design takes the enclosures' keys too, and says so.
  EXPECT_NE(std::string::npos, out.find("label=TEXT, box=KIND,\n")) << out;
  // It says where the warnings go.
  EXPECT_NE(std::string::npos, out.find("are lines \"sonosim: warning: ...\" on\nstderr")) << out;
  // The binary prints what the library computes.
  ASSERT_EQ(0, RunProgram("--fs 30 --qts 0.4 --vas-ft3 3 --xmax-in 0.2", &out, &err)) << err;
  std::string lib_out, lib_err;
  ASSERT_EQ(0, RunSonosim({"--fs", "30", "--qts", "0.4", "--vas-ft3", "3", "--xmax-in=0.2"}, &lib_out, &lib_err));
  EXPECT_EQ(lib_out, out);
}

}  // namespace
}  // namespace sono
