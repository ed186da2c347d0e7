// The analysis through the built program: the columns it adds, on real
// input, against closed-form results and the design model's own rows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/impedance_fit.h"
#include "model/units.h"
#include "records/curve_file.h"
#include "records/number_format.h"
#include "testing/test_support.h"

namespace sono {
namespace {

int RunSim(const std::string& args, std::string* out, std::string* err = nullptr) {
  TempDir dir{"sonosim"};
  const std::string command = std::string(SONO_BIN_DIR) + "/sonosim " + args + " >" + dir.File("out") + " 2>" +
                              dir.File("err");
  const int status = std::system(command.c_str());
  *out = ReadBytes(dir.File("out"));
  if (err) *err = ReadBytes(dir.File("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& args) {
  std::string out, err;
  EXPECT_EQ(0, RunSim(args, &out, &err)) << args << ": " << err;
  return out;
}

// The lines sonosim wrote on stderr, "sonosim: " taken off.
std::vector<std::string> Notes(const std::string& args) {
  std::string out, err;
  EXPECT_EQ(0, RunSim(args, &out, &err)) << args << ": " << err;
  std::vector<std::string> notes;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.starts_with("sonosim: ")) << line;
    notes.push_back(line.substr(std::min(line.size(), std::string("sonosim: ").size())));
  }
  return notes;
}

// CSV as a CSV reader takes it: the first line is the header, every other
// line a row; one map per row.
struct Csv {
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
  double At(size_t row, const std::string& column) const {
    const std::string& text = rows.at(row).at(column);
    return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
  }
};

std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

Csv ParseCsv(const std::string& text) {
  Csv csv;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_FALSE(line.starts_with("#")) << "a comment in place of the header: " << line;
  csv.header = SplitCsvLine(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitCsvLine(line);
    EXPECT_EQ(csv.header.size(), fields.size()) << line;
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < fields.size() && i < csv.header.size(); ++i) row[csv.header[i]] = fields[i];
    csv.rows.push_back(row);
  }
  return csv;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Fs 30, Qes 0.44, Qms 4.4 (Qts 0.4), Vas 3 ft^3, Re 5.5, Xmax 0.2 in, 75 W.
const std::string kDriver = "--fs 30 --qes 0.44 --qms 4.4 --vas-ft3 3 --xmax-in 0.2 ";
const std::string kVented = kDriver + "--vb 3 --fb 30 ";

TEST(AnalysisColumns, BesideTheModelsRowsWhichStayAsTheyAre) {
  const std::string plain = Output(kVented);
  const std::string out = Output(kVented + "--curves --input-power 10 --vent-diameter-in 3 --le-mh 1");
  const Csv csv = ParseCsv(out);
  EXPECT_EQ((std::vector<std::string>{"frequency_hz", "response_db", "max_spl_db", "max_power_w", "vent_flow",
                                      "phase_deg", "group_delay_ms", "impedance_ohm", "impedance_phase_deg", "spl_db",
                                      "driver_power_w", "excursion_mm", "vent_velocity_m_s"}),
            csv.header);
  ASSERT_EQ(191u, csv.rows.size());
  // Every row starts with the model's row, byte for byte.
  std::istringstream a(plain), b(out);
  std::string line_a, line_b;
  std::getline(a, line_a);
  std::getline(b, line_b);
  while (std::getline(a, line_a) && std::getline(b, line_b)) EXPECT_EQ(line_a + ",", line_b.substr(0, line_a.size() + 1));
  // 10 W into a plain box: 10 W into the driver everywhere.
  for (size_t i = 0; i < csv.rows.size(); ++i) EXPECT_NEAR(10, csv.At(i, "driver_power_w"), 1e-9);
  // The same numbers in JSON.
  const std::string json = Output(kVented + "--curves --input-power 10 --vent-diameter-in 3 --le-mh 1 --json");
  EXPECT_NE(std::string::npos, json.find("\"leakage_q\": 7,\n  \"max_limits_xmax\": \"rms\",\n"));
  for (size_t i : {0, 20, 190}) {
    const auto& row = csv.rows[i];
    std::string expected = "{\"frequency_hz\": " + row.at("frequency_hz");
    for (size_t k = 1; k < csv.header.size(); ++k) expected += ", \"" + csv.header[k] + "\": " + row.at(csv.header[k]);
    EXPECT_NE(std::string::npos, json.find(expected + "}")) << expected;
  }
}

TEST(AnalysisColumns, ClosedFormResultsThroughTheProgram) {
  // Closed box, Vb 1.5: alpha 2, Fc = 30 sqrt(3) = 51.96 Hz, |Z| peak
  // Re (1 + Qms / Qes) = 5.5 * 11 = 60.5 ohms.
  Csv csv = ParseCsv(Output(kDriver + "--order 2 --vb 1.5 --curves --frequencies 40:65:0.01"));
  size_t peak = 0;
  for (size_t i = 0; i < csv.rows.size(); ++i) {
    if (csv.At(i, "impedance_ohm") > csv.At(peak, "impedance_ohm")) peak = i;
  }
  EXPECT_NEAR(30 * std::sqrt(3.0), csv.At(peak, "frequency_hz"), 0.01);
  EXPECT_NEAR(60.5, csv.At(peak, "impedance_ohm"), 0.01);
  EXPECT_NEAR(0, csv.At(peak, "impedance_phase_deg"), 0.1);

  // At the model's maximum power of a frequency the SPL is the maximum SPL:
  // the worked design takes 24.34 W at 20 Hz for 88.68 dB.
  csv = ParseCsv(Output(kVented + "--input-power 24.34"));
  EXPECT_EQ("24.34", csv.rows[10].at("max_power_w"));
  EXPECT_NEAR(csv.At(10, "max_spl_db"), csv.At(10, "spl_db"), 0.006);

  // With Xmax as the peak the excursion-limited SPL is 3.01 dB lower and the
  // power half; where the thermal limit holds (75 W) nothing changes.
  const Csv model = ParseCsv(Output(kVented));
  const Csv peak_csv = ParseCsv(Output(kVented + "--xmax-peak"));
  EXPECT_EQ(model.header, peak_csv.header);
  EXPECT_EQ(std::vector<std::string>{"max_spl_db and max_power_w with Xmax as the one-way peak excursion"},
            Notes(kVented + "--xmax-peak"));
  for (size_t i : {0, 5, 10}) {
    ASSERT_LT(model.At(i, "max_power_w"), 75);
    EXPECT_NEAR(model.At(i, "max_spl_db") - 20 * std::log10(std::sqrt(2.0)), peak_csv.At(i, "max_spl_db"), 0.006);
    EXPECT_NEAR(model.At(i, "max_power_w") / 2, peak_csv.At(i, "max_power_w"), 0.006);
  }
  EXPECT_EQ("75", model.rows[100].at("max_power_w"));
  EXPECT_NEAR(75, peak_csv.At(100, "max_power_w"), 1e-9);
  EXPECT_NE(std::string::npos, Output(kVented + "--xmax-peak --json").find("\"max_limits_xmax\": \"one-way peak\""));
}

TEST(AnalysisColumns, FrequencyGridsAndTheLeakageQ) {
  Csv csv = ParseCsv(Output(kVented + "--frequencies 20:40:0.5"));
  ASSERT_EQ(41u, csv.rows.size());
  EXPECT_EQ("20", csv.rows.front().at("frequency_hz"));
  EXPECT_EQ("20.5", csv.rows[1].at("frequency_hz"));
  EXPECT_EQ("40", csv.rows.back().at("frequency_hz"));
  csv = ParseCsv(Output(kVented + "--per-octave 3 --from 20 --to 2000"));
  ASSERT_EQ(21u, csv.rows.size());
  EXPECT_NEAR(40, csv.At(3, "frequency_hz"), 1e-9);
  EXPECT_EQ("2000", csv.rows.back().at("frequency_hz"));
  // Computed on the analysis, the model's columns agree with its own rows
  // to their rounding and the single precision of the model's pass, the vent
  // flow included.
  const Csv model = ParseCsv(Output(kVented));
  csv = ParseCsv(Output(kVented + "--leakage-q 7"));
  ASSERT_EQ(191u, csv.rows.size());
  for (size_t i = 0; i < 191; ++i) {
    EXPECT_NEAR(model.At(i, "response_db"), csv.At(i, "response_db"), 0.0051) << i;
    EXPECT_NEAR(model.At(i, "max_spl_db"), csv.At(i, "max_spl_db"), 0.01) << i;
    EXPECT_NEAR(model.At(i, "max_power_w"), csv.At(i, "max_power_w"), 0.005 + 1e-3 * model.At(i, "max_power_w")) << i;
    EXPECT_NEAR(model.At(i, "vent_flow"), csv.At(i, "vent_flow"), 1e-3 * model.At(i, "vent_flow")) << i;
  }
  // A leakier box lowers the response below the tuning.
  csv = ParseCsv(Output(kVented + "--leakage-q 3"));
  EXPECT_LT(csv.At(10, "response_db"), model.At(10, "response_db") - 0.1);
}

TEST(SeveralDesigns, LabelledRowsAndOneObjectEach) {
  const std::string designs = kDriver + "--input-power 1 --vent-diameter-cm 7 --design order=4,vb=3,fb=30 "
                                        "--design 'label=closed, small,order=2,vb-l=28.3' ";
  const Csv csv = ParseCsv(Output(designs));
  EXPECT_EQ("design", csv.header.front());
  ASSERT_EQ(2 * 191u, csv.rows.size());
  EXPECT_EQ("order=4 vb=3 fb=30", csv.rows[0].at("design"));
  EXPECT_EQ("closed, small", csv.rows[191].at("design"));
  // The vented design's rows are those of the design alone.
  const Csv alone = ParseCsv(Output(kVented + "--input-power 1 --vent-diameter-cm 7"));
  for (size_t i = 0; i < 191; ++i) {
    for (const std::string& column : alone.header) EXPECT_EQ(alone.rows[i].at(column), csv.rows[i].at(column));
  }
  // The closed box has no vent: its vent speed is empty, its vent flow 0.
  EXPECT_EQ("", csv.rows[200].at("vent_velocity_m_s"));
  EXPECT_EQ("0", csv.rows[200].at("vent_flow"));
  // 28.3 litres is 1 ft^3 as sonosim takes litres.
  const std::string json = Output(designs + "--json");
  EXPECT_EQ(2u, Count(json, "\"label\": "));
  EXPECT_NE(std::string::npos, json.find("{\n  \"designs\": [\n    {\n      \"label\": \"order=4 vb=3 fb=30\",\n"));
  EXPECT_NE(std::string::npos, json.find("\"label\": \"closed, small\",\n"));
  EXPECT_NE(std::string::npos, json.find("\"vb_ft3\": " + ShortestNumber(28.3f * kLitresToFt3) + ",\n"));
  EXPECT_EQ(2 * 191u, Count(json, "\"frequency_hz\""));
}

TEST(Sweeps, TrueCutoffsBesideThePlotsPoints) {
  const Csv sweep = ParseCsv(Output(kDriver + "--sweep-vb 2:3:0.5 --fb 30 --curves --input-power 5"));
  EXPECT_EQ((std::vector<std::string>{"vb_ft3", "fb_hz", "minus_3db_hz", "minus_10db_hz", "hump_db", "pmin_w",
                                      "f3_hz", "f6_hz", "f10_hz", "max_excursion_mm", "max_excursion_hz"}),
            sweep.header);
  ASSERT_EQ(3u, sweep.rows.size());
  // The last step is the worked design: its f3_hz is the response's -3 dB
  // crossing on a fine grid, its largest excursion that of its rows.
  const Csv fine = ParseCsv(Output(kVented + "--frequencies 20:40:0.01 --input-power 5"));
  const double f3 = sweep.At(2, "f3_hz");
  for (size_t i = 0; i < fine.rows.size(); ++i) {
    const double f = fine.At(i, "frequency_hz");
    if (std::fabs(f - f3) > 0.01) {
      EXPECT_EQ(f < f3, fine.At(i, "response_db") < -3) << f;
    }
  }
  EXPECT_NE(sweep.At(2, "minus_3db_hz"), f3);
  const Csv rows = ParseCsv(Output(kVented + "--input-power 5"));
  double largest = 0;
  for (size_t i = 0; i < rows.rows.size(); ++i) largest = std::max(largest, rows.At(i, "excursion_mm"));
  EXPECT_EQ(largest, sweep.At(2, "max_excursion_mm"));
}

TEST(Program, AnalysisErrorsAreOneLineAndStatus2) {
  const struct {
    std::string args;
    std::string err;
  } kCases[] = {
      {"--fs 30 --qts 0.5 --qes 0.44 --qms 4.4 --vas-ft3 3 --xmax-in 0.2",
       "--qts 0.5 disagrees with --qes 0.44 and --qms 4.4, which give Qts 0.4; give --qts alone, or --qes and --qms"},
      {kDriver + "--order 4 --eq-frequency 25", "--eq-frequency: order 4 has no equalizer (orders 3, 3.5, 5 and 6 have one)"},
      {kDriver + "--order 5 --eq-damping 0.5",
       "--eq-damping: order 5 has no second-order equalizer (orders 3.5 and 6 have one)"},
      {kDriver + "--vb 2 --vb-l 50", "give the box volume once: --vb or --vb-l"},
      {kDriver + "--vb-l 600", "--vb-l 600 is outside 0 to 566 litres (20 ft^3)"},
      {kVented + "--vent-diameter-in 3", "--vent-diameter-in needs --input-power W (the vent speed is at that power)"},
      {kVented + "--input-power 1 --vent-diameter-in 3 --vent-diameter-cm 7",
       "give the vent diameter once: --vent-diameter-in or --vent-diameter-cm"},
      {kDriver + "--order 2 --input-power 1 --vent-diameter-in 3",
       "Cannot analyse: a closed box has no vent to give an air speed for."},
      {kVented + "--input-power 0", "--input-power 0: must be above 0"},
      {kVented + "--le-mh -1", "--le-mh -1: must be 0 or more"},
      {kVented + "--le-mh 0.3 --le-l2-mh 0.6 --le-r2-ohm 8 --le-k 0.03 --le-n 0.7",
       "give the voice coil's losses one way: --le-l2-mh and --le-r2-ohm (a lossy inductance) or --le-k and --le-n "
       "(a semi-inductance)"},
      {kVented + "--le-l2-mh 0.6", "--le-l2-mh needs --le-r2-ohm"},
      {kVented + "--le-n 0.7", "--le-n needs --le-k"},
      {kVented + "--le-k 0.03 --le-n 1.2", "--le-n 1.2 is outside 0 to 1; give --le-n"},
      {kVented + "--le-l2-mh 0.6 --le-r2-ohm 0", "--le-r2-ohm 0: must be above 0"},
      {kVented + "--frequencies 10:100:1 --per-octave 3",
       "give the frequencies once: --frequencies A:B:STEP or --per-octave N"},
      {kVented + "--from 20", "--from and --to go with --per-octave N (or give --frequencies A:B:STEP)"},
      {kVented + "--per-octave 0", "--per-octave 0: a whole number of points from 1 to 1000"},
      {kVented + "--frequencies 0.5:100:1",
       "Cannot analyse: grid frequencies must be from 1 Hz to 20000 Hz (0.5 Hz is not)."},
      {kDriver + "--design order=4,vb=3,size=2",
       "--design \"order=4,vb=3,size=2\": KEY=VALUE pairs separated by commas, keys from order, vb, vb-l, fb, "
       "eq-frequency, eq-damping, label, box and the options of the enclosures (vr, pr-fs, ...)"},
      {kDriver + "--design order=4,order=5", "--design \"order=4,order=5\": order is given twice"},
      {kDriver + "--design order=2,fb=x", "--design \"order=2,fb=x\": fb=x is not a number"},
      {kDriver + "--design order=4,vb=30", "design \"order=4 vb=30\": --vb 30 is outside 0 to 20 ft^3; give --vb"},
      {kDriver + "--design order=4 --sweep-vb 1:2:1",
       "--design gives designs one by one; leave out --sweep-vb and --sweep-fb"},
      {kDriver + "--ideal --curves", "--ideal prints the alignment alone; leave out the options of the analysis"},
      {kVented + "--plot out.txt", "--plot out.txt: a file name ending in .png, .svg or .pdf"},
      {kVented + "--plot-curves response", "--plot-curves needs --plot FILE"},
      {kVented + "--plot a.png --plot-curves response,loudness",
       "--plot-curves response,loudness: curves from response, phase, group-delay, impedance, spl, max-spl, "
       "excursion, velocity, separated by commas"},
      {kVented + "--plot a.png --plot-curves excursion", "--plot-curves excursion needs --input-power W"},
      {kVented + "--plot a.png --plot-curves velocity --input-power 1",
       "--plot-curves velocity needs --vent-diameter-in D or --vent-diameter-cm D"},
      {kVented + "--rg -1", "--rg -1: must be 0 or more"},
      {kVented + "--qa 0", "--qa 0: must be above 0"},
      {kDriver + "--order 2 --qp 10", "--qp: a closed box has no vent to lose in"},
      {kVented + "--highpass 30,0.7,1", "--highpass 30,0.7,1: FC or FC,Q"},
      {kVented + "--highpass 30,-1", "--highpass -1: must be above 0"},
      {kVented + "--linkwitz 30,0.5,20", "--linkwitz 30,0.5,20: F0,Q0,FP,QP"},
      {kDriver + "--order 2 --linkwitz 30,0.5,20,0.9",
       "the Linkwitz transform of F0 30 Hz, Q0 0.5 to Fp 20 Hz, Qp 0.9 cannot be built with the usual circuit: "
       "k = (A - B) / (B - 1/A) must be above 0 (A = F0/Fp is 1.5, B = Q0/Qp is 0.5555556, k is -8.5)"},
      {kVented + "--linkwitz-c2 0.2", "--linkwitz-c2 needs --linkwitz"},
      {kVented + "--vent-ends round", "--vent-ends round: flanged, free or one-each"},
  };
  for (const auto& c : kCases) {
    std::string out, err;
    EXPECT_EQ(2, RunSim(c.args, &out, &err)) << c.args;
    EXPECT_EQ("sonosim: " + c.err + "\n", err) << c.args;
    EXPECT_EQ("", out) << c.args;
  }
  // Qts, Qes and Qms that agree to the typed Qts's rounding are taken.
  std::string out;
  EXPECT_EQ(0, RunSim("--fs 30 --qts 0.39 --qes 0.43 --qms 4.4 --vas-ft3 3 --xmax-in 0.2", &out));
  EXPECT_EQ(0, RunSim("--fs 30 --qts 0.4 --qes 0.43 --qms 4.4 --vas-ft3 3 --xmax-in 0.2", &out));
}

TEST(Program, HelpNamesTheAnalysisOptionsAndTheVentFlowsUnit) {
  const std::string help = Output("--help");
  for (const char* option :
       {"--vb-l LITRES", "--design KEY=V,...", "--curves", "--input-power W", "--vent-diameter-in D",
        "--vent-diameter-cm D", "--le-mh MH", "--leakage-q Q", "--xmax-peak", "--frequencies A:B:STEP",
        "--per-octave N", "--from HZ", "--to HZ", "--plot FILE", "--plot-curves LIST", "--version"}) {
    EXPECT_NE(std::string::npos, help.find("\n  " + std::string(option))) << option;
  }
  EXPECT_NE(std::string::npos, help.find("vent_flow is the air through the vent at the\nmaximum drive in kg/s"));
}

// The files for crossover tools, read back by our own reader: the same
// numbers as the rows, to the files' seven digits.
TEST(CurveFiles, TheResponseAndImpedanceOfTheRowsReadBack) {
  TempDir dir{"sonosim-curves"};
  const std::string grid = "--per-octave 12 --from 10 --to 20000 --le-mh 0.8 --curves ";
  struct Case {
    std::string args;
    const char* level;  // the FRD's magnitude column
    const char* what;   // its header line
  };
  const Case kCases[] = {
      {kVented + grid, "response_db", "* response at 1 m in half space, 0 dB in the passband\n"},
      {kVented + grid + "--input-power 2.83 ", "spl_db",
       "* SPL at 1 m in half space, 2.83 W into the equalizer's input\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const Csv csv = ParseCsv(Output(c.args + "--frd " + dir.File("box.frd") + " --zma " + dir.File("box.zma")));
    Curve frd, zma;
    ASSERT_TRUE(ReadCurveFile(dir.File("box.frd"), CurveKind::kResponse, &frd).ok());
    ASSERT_TRUE(ReadCurveFile(dir.File("box.zma"), CurveKind::kImpedance, &zma).ok());
    EXPECT_TRUE(ReadBytes(dir.File("box.frd")).starts_with(
        std::string("* SONOBUILDER design: order 4, Vb 3 ft^3, Fb 30 Hz\n* driver: DRIVER TEMPORARY\n") + c.what +
        "* Freq(Hz)\tSPL(dB)\tPhase(deg)\n"));
    ASSERT_EQ(csv.rows.size(), frd.points.size());
    ASSERT_EQ(csv.rows.size(), zma.points.size());
    auto same = [](double want, double got) { EXPECT_NEAR(want, got, 1e-6 * std::abs(want) + 1e-9); };
    for (size_t i = 0; i < csv.rows.size(); ++i) {
      SCOPED_TRACE(i);
      same(csv.At(i, "frequency_hz"), frd.points[i].hz);
      same(csv.At(i, c.level), frd.points[i].magnitude);
      // The phase within one turn, as crossover tools read it.
      same(std::remainder(csv.At(i, "phase_deg"), 360), frd.points[i].third);
      same(csv.At(i, "frequency_hz"), zma.points[i].hz);
      same(csv.At(i, "impedance_ohm"), zma.points[i].magnitude);
      same(csv.At(i, "impedance_phase_deg"), zma.points[i].third);
    }
  }
  // A closed box of Vb 1.5 (alpha 2): the impedance peaks at Fs sqrt(3) =
  // 51.96 Hz with Re (1 + Qms / Qes) = 60.5 ohms, and the file's curve fits
  // back to a driver of Fc 51.96 Hz, Qes and Qms sqrt(3) times the driver's.
  Output(kDriver + "--order 2 --vb 1.5 --frequencies 10:2000:0.5 --zma " + dir.File("closed.zma"));
  Curve closed;
  ASSERT_TRUE(ReadCurveFile(dir.File("closed.zma"), CurveKind::kImpedance, &closed).ok());
  const auto peak = std::max_element(closed.points.begin(), closed.points.end(),
                                     [](const CurvePoint& a, const CurvePoint& b) { return a.magnitude < b.magnitude; });
  EXPECT_EQ(52, peak->hz);
  EXPECT_NEAR(60.5, peak->magnitude, 0.05);
  ImpedanceFit fit;
  ASSERT_TRUE(FitImpedance(closed, 5.5, &fit).ok());
  EXPECT_NEAR(30 * std::sqrt(3.0), fit.model.fs, 0.01);
  EXPECT_NEAR(0.44 * std::sqrt(3.0), fit.model.qes, 0.001);
  EXPECT_NEAR(4.4 * std::sqrt(3.0), fit.model.qms, 0.01);
  EXPECT_LT(fit.rms_percent, 0.01);
}

TEST(CurveFiles, OneFileForEachDesignNamedByIt) {
  TempDir dir{"sonosim-curves"};
  const std::string designs = kDriver + "--design order=4,vb=3,fb=30,label=vented --design 'label=closed, small,order=2,vb=1' ";
  Output(designs + "--frd " + dir.File("out.frd") + " --zma " + dir.File("out"));
  for (const char* name : {"out-vented.frd", "out-closed_small.frd", "out-vented", "out-closed_small"}) {
    SCOPED_TRACE(name);
    const CurveKind kind = std::string(name).ends_with(".frd") ? CurveKind::kResponse : CurveKind::kImpedance;
    Curve c;
    ASSERT_TRUE(ReadCurveFile(dir.File(name), kind, &c).ok());
    EXPECT_EQ(191u, c.points.size());
  }
  EXPECT_EQ(4u, dir.EntryCount());
  EXPECT_TRUE(ReadBytes(dir.File("out-closed_small.frd")).starts_with("* SONOBUILDER design: closed, small\n"));

  struct Case {
    std::string args, message;
  };
  const Case kCases[] = {
      {kDriver + "--design order=2,vb=1,label=a --design order=2,vb=2,label=a --frd " + dir.File("x.frd"),
       "--frd: two designs, or both files, would be written to " + dir.File("x-a.frd") +
           "; give the designs labels of their own"},
      {kDriver + "--frd " + dir.File("x.frd") + " --zma " + dir.File("x.frd"),
       "--zma: two designs, or both files, would be written to " + dir.File("x.frd") +
           "; give the designs labels of their own"},
      {kDriver + "--sweep-vb 1:2:1 --frd " + dir.File("x.frd"),
       "--frd and --zma write the files of designs; leave out --sweep-vb, --sweep-fb and --ideal"},
      {kDriver + "--frd " + dir.File("missing/x.frd"),
       "cannot write " + dir.File("missing/x.frd") + ": No such file or directory"},
  };
  for (const Case& c : kCases) {
    std::string out, err;
    EXPECT_EQ(2, RunSim(c.args, &out, &err)) << c.args;
    EXPECT_EQ("sonosim: " + c.message + "\n", err);
  }
  EXPECT_EQ(4u, dir.EntryCount());
}


}  // namespace
}  // namespace sono

namespace sono {
namespace {

// Where the excursion limits, a closed box radiates what the cone moves: at
// Xmax (one-way peak) the SPL is 20 log10(rho0 w^2 Sd Xmax / (2 pi sqrt 2
// p0)) whatever the box. A standard or push-pull pair has twice one cone's
// area, 6.02 dB more; an isobaric pair one cone's. The design model's own
// column takes a pair as one piston of twice the diameter.
constexpr double kPi = std::numbers::pi;

TEST(Program, PairsAreTwoConesWhereExcursionLimits) {
  const std::string driver = "--fs 30 --qes 0.44 --qms 4.4 --vas-ft3 3 --xmax-in 0.05 --piston-diameter-in 8 ";
  const double sd = kPi * std::pow(4 * 0.0254, 2), xmax = 0.05 * 0.0254, w = 2 * kPi * 10;
  const double one = 20 * std::log10(1.18 * w * w * sd * xmax / (2 * kPi * std::sqrt(2.0) * 20e-6));
  const struct {
    const char* pair;
    double cones;
  } kCases[] = {{"", 1},
                {"--drivers 2 ", 2},
                {"--drivers 2 --mounting push-pull --wiring series ", 2},
                {"--drivers 2 --mounting isobaric ", 1}};
  for (const auto& c : kCases) {
    const Csv rows = ParseCsv(Output(driver + c.pair + "--order 2 --vb 2 --xmax-peak"));
    EXPECT_NEAR(one + 20 * std::log10(c.cones), rows.At(0, "max_spl_db"), 0.01) << c.pair;
    // The design model's column: the piston of twice the diameter, four
    // times one cone's area, for every pair.
    const Csv model = ParseCsv(Output(driver + c.pair + "--order 2 --vb 2 --curves"));
    EXPECT_NEAR(*c.pair ? one + 3.01 + 12.04 : one + 3.01, model.At(0, "max_spl_db"), 0.05) << c.pair;
  }
}

// The grid's steps are decimals: every row is the double nearest its
// decimal frequency, and the grid ends at its top.
TEST(Program, FrequencyStepsAreExactDecimals) {
  const struct {
    const char* grid;
    size_t rows;
    const char* last;
  } kCases[] = {{"10:200:0.1", 1901, "200"}, {"1:20000:0.2", 99996, "20000"}, {"10:20:3", 4, "19"}};
  for (const auto& c : kCases) {
    const Csv rows = ParseCsv(Output(kVented + "--frequencies " + c.grid));
    ASSERT_EQ(c.rows, rows.rows.size()) << c.grid;
    EXPECT_EQ(c.last, rows.rows.back().at("frequency_hz")) << c.grid;
    for (const auto& row : rows.rows) {
      const std::string& f = row.at("frequency_hz");
      ASSERT_LE(f.size() - std::min(f.size(), f.find('.')), 2u) << c.grid << ": " << f;
    }
  }
}

// The Linkwitz transform's circuit and biquad, and what a builder should
// look at, go to stderr beside a CSV that starts with its header.
TEST(Program, LinkwitzPartsAndWarningsGoBesideTheRows) {
  const std::string lt_args = kDriver + "--order 2 --vb 2 --linkwitz 50,0.9,25,0.6 --sample-rate 44100";
  EXPECT_EQ("frequency_hz", ParseCsv(Output(lt_args)).header.at(0));
  const std::vector<std::string> lt = Notes(lt_args);
  ASSERT_EQ(1u, lt.size());
  EXPECT_TRUE(lt[0].starts_with("linkwitz k=0.5 r1_ohm=11789.")) << lt[0];
  EXPECT_NE(std::string::npos, lt[0].find(" c1_uf=0.729")) << lt[0];
  EXPECT_NE(std::string::npos, lt[0].find(" sample_rate_hz=44100 b0=")) << lt[0];
  const std::vector<std::string> noisy = Notes(kVented + "--input-power 75 --vent-diameter-cm 4");
  ASSERT_EQ(1u, noisy.size());
  EXPECT_TRUE(noisy[0].starts_with("warning: the vent air speed reaches ")) << noisy[0];
}


// The radiators of these tests: Fs 25 Hz, Qms 6, Vas 30 l, 200 cm^2, Xmax 10 mm.
const std::string kRadiator = "--pr-fs 25 --pr-qms 6 --pr-vas-l 30 --pr-sd-cm2 200 --pr-xmax-mm 10 ";

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  return text.substr(a + from.size(), text.find(to, a + from.size()) - a - from.size());
}

double JsonNumber(const std::string& json, const std::string& name) {
  return std::strtod(Between(json, "\"" + name + "\": ", ",").c_str(), nullptr);
}

// Two radiators of 30 l tuning 40 l: Fb = Fp' sqrt(1 + Vap / Vb) = 25
// sqrt(2.5) = 39.53 Hz, the notch at Fp' = 25 Hz; the tuning asked for
// instead of a mass is the added mass of Fp' = Fp sqrt(Mmp / (Mmp + m)).
TEST(Enclosures, PassiveRadiatorTunesTheBoxAsItsClosedFormSays) {
  const std::string json = Output(kDriver + "--box passive-radiator --vb-l 40 --pr-count 2 " + kRadiator +
                                  "--input-power 5 --json");
  EXPECT_NE(std::string::npos, json.find("\"box\": \"passive-radiator\"")) << json.substr(0, 400);
  EXPECT_NEAR(25 * std::sqrt(2.5), JsonNumber(json, "fb_hz"), 1e-9);
  EXPECT_NEAR(25, JsonNumber(json, "notch_hz"), 1e-9);
  EXPECT_EQ(191u, Count(json, "\"radiator_excursion_mm\": "));
  EXPECT_GT(JsonNumber(json, "max_radiator_excursion_mm"), 0);

  // Mmp = 1 / (ws^2 Cmp), Cmp = Vas / (rho0 c^2 Sd^2); a tuning of 30 Hz
  // needs Fp' = 30 / sqrt(2.5).
  const double ws = 2 * std::numbers::pi * 25, cmp = 0.03 / (1.18 * 345 * 345 * 0.02 * 0.02);
  const double mmp = 1 / (ws * ws * cmp), ratio = 25 / (30 / std::sqrt(2.5));
  const std::string tuned_args = kDriver + "--box passive-radiator --vb-l 40 --pr-count 2 " + kRadiator + "--pr-fb 30";
  const std::vector<std::string> tuned = Notes(tuned_args);
  ASSERT_EQ(1u, tuned.size());
  EXPECT_NEAR(30, std::strtod(Between(tuned[0], "fb_hz=", " ").c_str(), nullptr), 1e-9) << tuned[0];
  const double added_g = std::strtod(Between(tuned[0] + " ", "added_mass_g=", " ").c_str(), nullptr);
  EXPECT_NEAR(1000 * mmp * (ratio * ratio - 1), added_g, 1e-6);
  // The same radiator by its mechanical values: Mmp, Cmp, Rmp = ws Mmp / Qms.
  const std::string mechanical = Output(kDriver + "--box passive-radiator --vb-l 40 --pr-count 2 --pr-mmp-g " +
                                        NumberDigits(1000 * mmp) + " --pr-cmp-mm-n " + NumberDigits(1000 * cmp) +
                                        " --pr-rmp " + NumberDigits(ws * mmp / 6) +
                                        " --pr-sd-cm2 200 --pr-xmax-mm 10 --json");
  EXPECT_NEAR(25 * std::sqrt(2.5), JsonNumber(mechanical, "fb_hz"), 1e-5);
  EXPECT_NEAR(JsonNumber(json, "f3_hz"), JsonNumber(mechanical, "f3_hz"), 1e-3);
  // The design model's own column is empty.
  EXPECT_EQ("", ParseCsv(Output(tuned_args)).rows.front().at("vent_flow"));
}

// The 4th-order bandpass of the published design for a flat passband from
// Fs: Vf = (2 S Qts)^2 Vas, Qbp = sqrt(Fl' (Fl' + b)) with Fl' = Qts, Fb =
// Qbp Fs / Qts, b 0.7206 for S 0.7; without losses its cut-offs 3 dB below
// the peak are Fs and Fb^2 / Fs. A 6th-order one shows both vents.
TEST(Enclosures, BandpassesHaveTwoCutoffsAndTheirVents) {
  const double qts = 0.44 * 4.4 / (0.44 + 4.4), fl_n = qts, qbp = std::sqrt(fl_n * (fl_n + 0.7206));
  const double fb = qbp * 30 / qts;
  const std::string bp4 = Output(kDriver + "--box bandpass4 --leakage-q 1e12 --json");
  EXPECT_NEAR(fb, JsonNumber(bp4, "fb_hz"), 2e-3 * fb);
  EXPECT_NEAR(1000 * std::pow(2 * 0.7 * qts, 2) * 3 * 0.028316846592, JsonNumber(bp4, "vf_l"), 1e-3);
  EXPECT_NEAR(30, JsonNumber(bp4, "f3_hz"), 0.02);
  EXPECT_NEAR(fb * fb / 30, JsonNumber(bp4, "f3_upper_hz"), 4e-3 * fb * fb / 30);

  const std::string bp6 = Output(kDriver + "--box bandpass6 --vr-l 60 --vf 1 --fr 30 --ff 70 --input-power 10 "
                                 "--vent-diameter-cm 7 --json");
  for (const char* name : {"\"vent_velocity_m_s\": ", "\"rear_vent_velocity_m_s\": "}) {
    EXPECT_EQ(191u, Count(bp6, name)) << name;
  }
  for (const char* name : {"f3_upper_hz", "max_rear_vent_velocity_m_s", "rear_vent_length_cm", "vent_length_cm"}) {
    EXPECT_GT(JsonNumber(bp6, name), 0) << name;
  }
  const std::string bp6_args = kDriver + "--box bandpass6 --vr-l 60 --vf 1 --fr 30 --ff 70 --input-power 10 "
                                         "--vent-diameter-cm 7";
  EXPECT_EQ("rear_vent_velocity_m_s", ParseCsv(Output(bp6_args)).header.back());
  EXPECT_EQ("box bandpass6 vr_l=60 vf_l=28.316846592 fr_hz=30 ff_hz=70", Notes(bp6_args).at(0));
}

TEST(Enclosures, BadValuesAreRefusedNamingTheField) {
  const std::string pr = kDriver + "--box passive-radiator --vb-l 40 --pr-count 2 " + kRadiator;
  const struct {
    std::string args, err;
  } kCases[] = {
      {kDriver + "--box tower", "--box tower: closed, vented, passive-radiator, bandpass4 or bandpass6"},
      {kDriver + "--box bandpass4 --vr 0 --vf 1 --fb 50", "--vr 0 is outside 0 to 20 ft^3"},
      {kDriver + "--box bandpass4 --vr 1 --vf-l 0 --fb 50", "--vf-l 0 is outside 0 to 566 litres"},
      {kDriver + "--box bandpass4 --vr 1 --vf 1 --fb 350", "--fb 350 is outside 10 to 300 Hz"},
      {kDriver + "--box bandpass6 --vr 1 --vf 1 --fr 5 --ff 60", "--fr 5 is outside 10 to 300 Hz"},
      {kDriver + "--box bandpass6 --vr 1 --vf 1 --fr 30", "missing --ff (the front chamber's vent, Hz)"},
      {kDriver + "--box bandpass4 --vr 1", "missing --vf (the front chamber's volume, or leave out --vr and --fb "
                                           "for a designed box)"},
      {kDriver + "--box bandpass4 --bp-ripple 0.5", "--bp-ripple: a passband ripple of 0.5 dB: give 0, 0.35 or 1.25"},
      {kDriver + "--box bandpass4 --order 4", "--order: a bandpass4 box has no order or equalizer"},
      {kDriver + "--box closed --order 4", "--box closed disagrees with --order 4"},
      {kDriver + "--box passive-radiator --vr 1 " + kRadiator, "--vr: a passive-radiator box has none"},
      {kDriver + "--order 4 --pr-fs 20", "--pr-fs: a vented box has none"},
      {kDriver + "--box passive-radiator --pr-fs 20", "missing --pr-qms (the radiator's Qms)"},
      {kDriver + "--box passive-radiator --pr-mmp-g 100 --pr-cmp-mm-n 0.5", "missing --pr-rmp (the radiator's "
                                                                         "mechanical resistance, kg/s)"},
      {pr + "--pr-mmp-g 100",
       "give the radiator by --pr-fs, --pr-qms and --pr-vas-l or by --pr-mmp-g, --pr-cmp-mm-n and --pr-rmp, not both"},
      {pr + "--pr-added-mass-g 20000",
       "the radiator tunes the box to 2.43 Hz: it is heavier than anything that reaches a tuning of 10 to 300 Hz "
       "(--pr-added-mass-g)"},
      {pr + "--pr-fb 45",
       "--pr-fb: Fb 45 Hz is not reachable: the radiator is too heavy (without added mass it tunes the box to "
       "39.53 Hz)"},
      {pr + "--pr-fb 30 --pr-added-mass-g 10",
       "give the added mass or the tuning it gives, not both: --pr-added-mass-g or --pr-fb"},
      {pr + "--pr-count 3", "--pr-count 3 is outside 1 to 2; give --pr-count"},
      {pr + "--input-power 1 --vent-diameter-in 3",
       "Cannot analyse: a passive-radiator box has no vent to give an air speed for."},
      {pr + "--qp 10", "--qp: a passive-radiator box has no vent to lose in"},
      {kDriver + "--box bandpass4 --sweep-vb 1:2:1",
       "--sweep-vb and --sweep-fb sweep closed and vented boxes; compare the others with --design"},
      {kDriver + "--design box=bandpass4,vr=x", "--design \"box=bandpass4,vr=x\": vr=x: --vr x: not a number"},
  };
  for (const auto& c : kCases) {
    std::string out, err;
    EXPECT_EQ(2, RunSim(c.args, &out, &err)) << c.args;
    EXPECT_EQ("sonosim: " + c.err + "\n", err) << c.args;
  }
}

// A vented box, a passive radiator and a bandpass of one driver in one run:
// each design takes of the command line what its kind uses.
TEST(Enclosures, SeveralKindsCompareInOneRunAndPlot) {
  TempDir dir{"enclosures"};
  const std::string plot = dir.File("compare.png");
  const std::string args = kDriver + "--vb 3 --fb 30 --input-power 5 --design label=vented,order=4 "
                                     "--design \"label=radiator,box=passive-radiator,pr-fs=25,pr-qms=6,pr-vas-l=30,"
                                     "pr-sd-cm2=200,pr-xmax-mm=10,pr-fb=28\" "
                                     "--design label=bandpass,box=bandpass6,vr=2,vf=1,fr=30,ff=60 --plot " + plot;
  const Csv csv = ParseCsv(Output(args));
  ASSERT_EQ(3 * 191u, csv.rows.size());
  EXPECT_EQ("vented", csv.rows.front().at("design"));
  EXPECT_EQ("bandpass", csv.rows.back().at("design"));
  EXPECT_EQ("", csv.rows.front().at("radiator_excursion_mm"));
  EXPECT_NE("", csv.rows.at(191).at("radiator_excursion_mm"));
  // The radiator's box is the command line's 3 ft^3.
  const std::string note = Notes(args).at(0);
  EXPECT_TRUE(note.starts_with("radiator: box passive-radiator vb_l=84.95")) << note;
  EXPECT_EQ("\x89PNG", ReadBytes(plot).substr(0, 4));
}

}  // namespace
}  // namespace sono
