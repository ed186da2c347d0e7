#include "spkrtool/driver_lists.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>

#include "spkrtool/units.h"

namespace sono {
namespace {

// A 8-inch woofer as a WDR file writes it: decimal commas, CR LF, a comment
// of two lines.
const std::string kWdr =
    "; written by hand\r\n[Other]\r\nFs=99\r\n[Driver]\r\nBrand=Maker\r\nModel=W8-1\r\n"
    "Comment=line one\xA4line two\r\nFs=30,5\r\nQes=0,44\r\nQms=4.4\r\nQts=0,4\r\nRe=5.5\r\n"
    "Xmax=0,005\r\nVas=0.0849\r\nSd=0,0214\r\nPe=60\r\n";

std::map<std::string, std::string> WdrKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

TEST(Wdr, ImportConvertsToTheRecordsUnits) {
  DriverRecord r;
  ASSERT_TRUE(RecordFromWdr(kWdr, &r).ok());
  EXPECT_EQ("Maker", r.Text(TextField::kManufacturer).substr(0, 6).substr(0, 5));
  EXPECT_EQ("W8-1                ", r.Text(TextField::kModelNumber));
  EXPECT_EQ("line one\nline two", r.Text(TextField::kComment).substr(0, 17));
  EXPECT_EQ(30.5f, r.Number(NumberField::kFs));  // the [Driver] section's, not [Other]'s
  EXPECT_EQ(0.44f, r.Number(NumberField::kQes));
  EXPECT_EQ(0.4f, r.Number(NumberField::kQts));
  // 0.0849 m^3 = 2.998 ft^3 (1 ft^3 = 0.3048^3 m^3); 5 mm = 0.19685 in.
  EXPECT_EQ(static_cast<float>(0.0849 / 0.028316846592), r.Number(NumberField::kVasFt3));
  EXPECT_NEAR(2.998, r.Number(NumberField::kVasFt3), 0.001);
  EXPECT_EQ(static_cast<float>(0.005 / 0.0254), r.Number(NumberField::kXmaxIn));
  // Sd 214 cm^2: a piston of 2*sqrt(Sd/pi) = 0.16507 m = 6.499 in.
  EXPECT_NEAR(6.499, r.Number(NumberField::kPistonDiameterIn), 0.001);
  EXPECT_EQ(60, r.Number(NumberField::kPowerRating));
  EXPECT_EQ(4, r.Number(NumberField::kSystemOrder));  // a newly stored driver's alignment
  EXPECT_EQ(20, r.Number(NumberField::kFb));
}

TEST(Wdr, ExportWritesTheSameKeysInSiUnitsWithAPoint) {
  DriverRecord r;
  ASSERT_TRUE(RecordFromWdr(kWdr, &r).ok());
  const std::string out = WdrFromRecord(r);
  EXPECT_EQ(0u, out.find("[Driver]\r\nBrand=Maker\r\nModel=W8-1\r\nComment=line one\xA4line two\r\n"));
  // The file's own numbers come back as written, with a point.
  const std::map<std::string, std::string> expected = {
      {"Brand", "Maker"}, {"Model", "W8-1"}, {"Comment", "line one\xA4line two"}, {"Fs", "30.5"},
      {"Qes", "0.44"},    {"Qms", "4.4"},    {"Qts", "0.4"},  {"Re", "5.5"},   {"Xmax", "0.005"},
      {"Vas", "0.0849"},  {"Sd", "0.0214"},  {"Pe", "60"},
  };
  EXPECT_EQ(expected, WdrKeys(out));
}

// Record -> file -> record keeps every number field bit for bit, also for
// values no datasheet prints.
TEST(RoundTrip, RecordThroughWdrAndTsvKeepsEverySingle) {
  const float kOdd[][9] = {
      {1.0f / 3, 0.1f, 7.77e-3f, 0.38f, 3.3f, 0.123456f, 1234.567f, 17.3f, 1e-3f},
      {20, 0.3f, 12.345678f, 0, 0.95f, 9.99e-4f, 0.05f, 2.1f, 45.6789f},
  };
  const NumberField kFields[] = {NumberField::kFs, NumberField::kQes,  NumberField::kQms,
                                 NumberField::kQts, NumberField::kRe,  NumberField::kXmaxIn,
                                 NumberField::kVasFt3, NumberField::kPistonDiameterIn, NumberField::kPowerRating};
  std::vector<DriverRecord> records;
  for (const auto& values : kOdd) {
    DriverRecord r;
    r.SetText(TextField::kManufacturer, "Maker");
    r.SetText(TextField::kModelNumber, "M" + std::to_string(records.size()));
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(r.SetNumber(kFields[i], values[i]).ok());
    records.push_back(r);
  }
  std::vector<DriverRecord> from_tsv;
  ASSERT_TRUE(RecordsFromTsv(TsvFromRecords(records), &from_tsv).ok());
  ASSERT_EQ(records.size(), from_tsv.size());
  for (size_t k = 0; k < records.size(); ++k) {
    DriverRecord from_wdr;
    ASSERT_TRUE(RecordFromWdr(WdrFromRecord(records[k]), &from_wdr).ok());
    for (NumberField f : kFields) {
      EXPECT_EQ(records[k].Number(f), from_wdr.Number(f)) << "wdr " << k << " field " << static_cast<int>(f);
      EXPECT_EQ(records[k].Number(f), from_tsv[k].Number(f)) << "tsv " << k << " field " << static_cast<int>(f);
    }
    EXPECT_EQ(records[k].Text(TextField::kModelNumber), from_tsv[k].Text(TextField::kModelNumber));
  }
}

TEST(Tsv, ImportConvertsAndExportWritesTheHeaderRow) {
  const std::string tsv =
      "Model\tManufacturer\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\tnote\r\n"
      "W8-1\tMaker\t30,5\t4.4\t0.44\t0.4\t5.5\t84.9\t214\t60\t5\tignored\r\n"
      "\r\n"
      "Q-only\tMaker\t40\t\t\t0.38\t6\t30\t130\t50\t3.5\t\r\n";
  std::vector<DriverRecord> records;
  ASSERT_TRUE(RecordsFromTsv(tsv, &records).ok());
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(30.5f, records[0].Number(NumberField::kFs));
  EXPECT_EQ(static_cast<float>(84.9 / 28.316846592), records[0].Number(NumberField::kVasFt3));
  EXPECT_EQ(static_cast<float>(5 / 25.4), records[0].Number(NumberField::kXmaxIn));
  EXPECT_NEAR(6.499, records[0].Number(NumberField::kPistonDiameterIn), 0.001);
  EXPECT_EQ(0, records[1].Number(NumberField::kQes));  // empty: unknown
  EXPECT_EQ(0, records[1].Number(NumberField::kQms));
  EXPECT_EQ(
      "Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\n"
      "Maker\tW8-1\t30.5\t4.4\t0.44\t0.4\t5.5\t84.9\t214\t60\t5\n"
      "Maker\tQ-only\t40\t0\t0\t0.38\t6\t30\t130\t50\t3.5\n",
      TsvFromRecords(records));
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "fixture lacks " << from;
  else text.replace(at, from.size(), to);
  return text;
}

// A bad file among good ones: the error names the file and the key, and
// SPKRLIB keeps its bytes.
TEST(Wdr, ErrorsNameFileAndKeyAndWriteNothing) {
  const struct {
    std::string wdr;
    std::string message;
  } kCases[] = {
      {Replace(kWdr, "Fs=30,5\r\n", ""), "key Fs is missing"},
      {Replace(kWdr, "Vas=0.0849\r\n", ""), "key Vas is missing"},
      {Replace(kWdr, "Sd=0,0214\r\n", ""), "key Sd is missing"},
      {Replace(kWdr, "Pe=60\r\n", ""), "key Pe is missing"},
      {Replace(kWdr, "Model=W8-1\r\n", ""), "key Model is missing"},
      {Replace(kWdr, "Brand=Maker\r\n", ""), "key Brand (or Manufacturer) is missing"},
      {Replace(Replace(kWdr, "Qts=0,4\r\n", ""), "Qms=4.4\r\n", ""), "key Qts is missing (or Qes and Qms)"},
      {Replace(kWdr, "Re=5.5", "Re=5.5 ohms"), "key Re: \"5.5 ohms\" is not a number"},
      {Replace(kWdr, "Re=5.5", "Re=5,5,0"), "key Re: \"5,5,0\" is not a number"},
      {Replace(kWdr, "Xmax=0,005", "Xmax="), "key Xmax: empty; a number is needed"},
      {Replace(kWdr, "Sd=0,0214", "Sd=-0.02"), "key Sd: \"-0.02\" cannot be stored"},
      {Replace(kWdr, "Fs=30,5", "Fs=1e39"), "key Fs: \"1e39\" cannot be stored"},
      {Replace(kWdr, "Model=W8-1", "Model=ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "key Model: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" has 26"},
      {"Fs=30\n", "no [Driver] section"},
  };
  TempDir dir{"spkrlists"};
  const std::string lib = dir.File("SPKRLIB");
  WriteBytes(lib, std::string(kRecordSize, 'x'));
  WriteBytes(dir.File("good.wdr"), kWdr);
  for (const auto& c : kCases) {
    WriteBytes(dir.File("bad.wdr"), c.wdr);
    size_t n = 0;
    const Status status = ImportWdrFiles(lib, {dir.File("good.wdr"), dir.File("bad.wdr")}, &n);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(0u, status.message().find(dir.File("bad.wdr") + ": " + c.message)) << status.message();
    EXPECT_EQ(std::string(kRecordSize, 'x'), ReadBytes(lib));
  }
  EXPECT_EQ(3u, dir.EntryCount());  // no temporary file left
}

TEST(Tsv, ErrorsNameLineAndColumn) {
  const std::string header = "Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tSd[cm2]\tPmax[W]\tXmax[mm]\n";
  const std::string good = "M\tW1\t30\t4\t0.5\t0.4\t6\t80\t200\t50\t5\n";
  const struct {
    std::string tsv;
    std::string message;
  } kCases[] = {
      {header + good + "M\tW2\t30\t4\t0.5\t0.4\t6\teighty\t200\t50\t5\n",
       "line 3, column Vas[l]: \"eighty\" is not a number"},
      {header + "M\tW2\t30\t4\t0.5\t0.4\t6\t80\t200\t50\n", "line 2, column Xmax[mm]: empty"},
      {"Manufacturer\tModel\tfs\tQms\tQes\tQts\tRe\tVas[l]\tPmax[W]\tXmax[mm]\n" + good, "line 1: no column Sd[cm2]"},
      {"", "line 1: no header row"},
  };
  for (const auto& c : kCases) {
    std::vector<DriverRecord> records;
    const Status status = RecordsFromTsv(c.tsv, &records);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(0u, status.message().find(c.message)) << status.message();
    EXPECT_TRUE(records.empty());
  }
}

TEST(Wdr, FileNamesStayInTheExportFolder) {
  const struct {
    const char* maker;
    const char* model;
    const char* name;
  } kCases[] = {
      {"Maker", "W8-1", "Maker W8-1.wdr"},
      {"..", "../../etc/passwd", "_ ____etc_passwd.wdr"},
      {".hidden", "a/b\\c:d", "_hidden a_b_c_d.wdr"},
      {"", "", "record 7.wdr"},
      {"/", "..", "record 7.wdr"},
  };
  for (const auto& c : kCases) {
    DriverRecord r;
    r.SetText(TextField::kManufacturer, c.maker);
    r.SetText(TextField::kModelNumber, c.model);
    EXPECT_EQ(c.name, WdrFileName(r, 7)) << c.maker << " " << c.model;
  }
}

int RunTool(const std::string& args, std::string* out) {
  TempDir dir{"spkrlists"};
  const std::string command = std::string(SONO_BIN_DIR) + "/spkrtool " + args + " >" + dir.File("out") + " 2>&1";
  const int status = std::system(command.c_str());
  *out = ReadBytes(dir.File("out"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, WdrAndTsvAppendAndExport) {
  TempDir dir{"spkrlists"};
  std::string out;
  const std::string lib = dir.File("SPKRLIB");
  WriteBytes(dir.File("a.wdr"), kWdr);
  WriteBytes(dir.File("b.wdr"), Replace(kWdr, "Model=W8-1", "Model=../W8-1"));
  ASSERT_EQ(0, RunTool("import-wdr " + lib + " " + dir.File("a.wdr") + " " + dir.File("b.wdr"), &out)) << out;
  EXPECT_EQ("spkrtool: 2 drivers appended to " + lib + ", which holds 2 drivers now\n", out);
  const std::string first = ReadBytes(lib);
  ASSERT_EQ(2 * kRecordSize, first.size());
  ASSERT_EQ(0, RunTool("import-wdr " + lib + " " + dir.File("a.wdr"), &out)) << out;
  EXPECT_EQ(first, ReadBytes(lib).substr(0, first.size()));  // appended after the drivers already there
  EXPECT_EQ(3 * kRecordSize, ReadBytes(lib).size());

  ASSERT_EQ(0, RunTool("export-wdr " + lib + " " + dir.File("out"), &out)) << out;
  EXPECT_EQ(kWdr.substr(kWdr.find("[Driver]")),
            Replace(Replace(Replace(Replace(Replace(ReadBytes(dir.File("out/Maker W8-1.wdr")), "30.5", "30,5"),
                                            "0.44", "0,44"), "Qts=0.4", "Qts=0,4"), "0.005", "0,005"),
                    "0.0214", "0,0214"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Maker __W8-1.wdr")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Maker W8-1 (2).wdr")));
  EXPECT_EQ(3u, std::distance(std::filesystem::directory_iterator(dir.File("out")), {}));
  // Again into the same folder: the files there are kept, the new ones take
  // the next free numbers.
  const std::string kept = ReadBytes(dir.File("out/Maker W8-1.wdr"));
  WriteBytes(dir.File("out/Maker W8-1 (3).wdr"), "the user's own");
  ASSERT_EQ(0, RunTool("export-wdr " + lib + " " + dir.File("out"), &out)) << out;
  EXPECT_EQ(kept, ReadBytes(dir.File("out/Maker W8-1.wdr")));
  EXPECT_EQ("the user's own", ReadBytes(dir.File("out/Maker W8-1 (3).wdr")));
  EXPECT_EQ(kept, ReadBytes(dir.File("out/Maker W8-1 (4).wdr")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Maker __W8-1 (2).wdr")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Maker W8-1 (5).wdr")));
  EXPECT_EQ(7u, std::distance(std::filesystem::directory_iterator(dir.File("out")), {}));

  ASSERT_EQ(0, RunTool("export-tsv " + lib + " " + dir.File("list.tsv"), &out)) << out;
  ASSERT_EQ(0, RunTool("import-tsv " + dir.File("lib2") + " " + dir.File("list.tsv"), &out)) << out;
  std::vector<DriverRecord> back;
  ASSERT_EQ(0, RunTool("export-tsv " + dir.File("lib2") + " " + dir.File("again.tsv"), &out)) << out;
  EXPECT_EQ(ReadBytes(dir.File("list.tsv")), ReadBytes(dir.File("again.tsv")));

  WriteBytes(dir.File("bad.wdr"), Replace(kWdr, "Pe=60", "Pe=sixty"));
  EXPECT_EQ(1, RunTool("import-wdr " + lib + " " + dir.File("a.wdr") + " " + dir.File("bad.wdr"), &out));
  EXPECT_EQ("spkrtool: " + dir.File("bad.wdr") + ": key Pe: \"sixty\" is not a number; nothing was written\n", out);
  EXPECT_EQ(3 * kRecordSize, ReadBytes(lib).size());
  EXPECT_EQ(2, RunTool("import-wdr " + lib, &out));
  EXPECT_EQ(0, RunTool("--help", &out));
  for (const char* command : {"import-wdr", "export-wdr", "import-tsv", "export-tsv"}) {
    EXPECT_NE(std::string::npos, out.find(std::string("spkrtool ") + command)) << command;
  }
}

}  // namespace
}  // namespace sono
