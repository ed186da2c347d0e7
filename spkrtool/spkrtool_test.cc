#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "spkrtool/convert.h"
#include "spkrtool/csv.h"
#include "testing/test_files.h"

namespace sono {
namespace {

const std::string kStarterCsv = std::string(SONO_SOURCE_DIR) + "/data/drivers.csv";
const std::string kHeader = "manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment,source\n";

TEST(Csv, QuotedFieldsCommasQuotesAndLineEnds) {
  std::vector<CsvRow> rows;
  ASSERT_TRUE(ParseCsv("\xEF\xBB\xBF" "a,\"b, c\",\"say \"\"hi\"\"\"\r\n\r\n\"two\nlines\",,x\n", &rows).ok());
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(std::vector<std::string>({"a", "b, c", "say \"hi\""}), rows[0].fields);
  EXPECT_EQ(1, rows[0].line);
  EXPECT_EQ(std::vector<std::string>({"two\nlines", "", "x"}), rows[1].fields);
  EXPECT_EQ(3, rows[1].line);
  for (const char* field : {"plain", "a,b", "q\"q", " lead", "two\nlines", ""}) {
    ASSERT_TRUE(ParseCsv(CsvLine({field, "end"}), &rows).ok());
    EXPECT_EQ(field, rows[0].fields[0]);
  }
}

TEST(Import, ConvertsDatasheetUnits) {
  std::vector<DriverRecord> records;
  ASSERT_TRUE(RecordsFromCsv(kHeader + "\"Maker, Inc.\",W-1,44.75,30.77,0.55,2.74,0.46,6.05,3.5,141,60,"
                                       "\"datasheet, 2020\",http://example.com/a.pdf\n",
                             &records)
                  .ok());
  ASSERT_EQ(1u, records.size());
  const DriverRecord& r = records[0];
  EXPECT_EQ("Maker, Inc.         ", r.Text(TextField::kManufacturer));
  EXPECT_EQ("W-1                 ", r.Text(TextField::kModelNumber));
  EXPECT_EQ("datasheet, 2020", r.Text(TextField::kComment).substr(0, 15));
  EXPECT_EQ(44.75f, r.Number(NumberField::kFs));
  EXPECT_EQ(static_cast<float>(30.77 / 28.316846), r.Number(NumberField::kVasFt3));  // 1.0866 ft^3
  EXPECT_EQ(static_cast<float>(3.5 / 25.4), r.Number(NumberField::kXmaxIn));
  // Sd 141 cm^2 = 21.855 in^2, a piston of 2*sqrt(21.855/pi) = 5.275 in.
  EXPECT_EQ(static_cast<float>(2 * std::sqrt(141 / 6.4516 / std::numbers::pi)),
            r.Number(NumberField::kPistonDiameterIn));
  EXPECT_NEAR(5.275, r.Number(NumberField::kPistonDiameterIn), 0.001);
  EXPECT_EQ(0.46f, r.Number(NumberField::kQts));
  EXPECT_EQ(60, r.Number(NumberField::kPowerRating));
  // The alignment of a newly stored driver; blank spare bytes.
  EXPECT_EQ(1, r.Number(NumberField::kVb));
  EXPECT_EQ(20, r.Number(NumberField::kFb));
  EXPECT_EQ(4, r.Number(NumberField::kSystemOrder));
  EXPECT_EQ(20, r.Number(NumberField::kEqFrequency));
  EXPECT_EQ(0, r.Number(NumberField::kEqDamping));
  EXPECT_EQ(std::string(21, ' '), std::string(r.bytes().begin() + 172, r.bytes().end()));
}

TEST(RoundTrip, CsvToSpkrlibToCsvKeepsEveryValue) {
  TempDir dir{"spkrtool"};
  size_t n = 0;
  ASSERT_TRUE(ImportCsv(kStarterCsv, dir.File("lib1"), &n).ok());
  EXPECT_EQ(20u, n);
  ASSERT_TRUE(ExportCsv(dir.File("lib1"), dir.File("one.csv"), &n).ok());
  ASSERT_TRUE(ImportCsv(dir.File("one.csv"), dir.File("lib2"), &n).ok());
  ASSERT_TRUE(ExportCsv(dir.File("lib2"), dir.File("two.csv"), &n).ok());
  EXPECT_EQ(20 * kRecordSize, ReadBytes(dir.File("lib1")).size());
  EXPECT_EQ(ReadBytes(dir.File("lib1")), ReadBytes(dir.File("lib2")));
  EXPECT_EQ(ReadBytes(dir.File("one.csv")), ReadBytes(dir.File("two.csv")));
  // The datasheet's own numbers read as typed.
  const std::string csv = ReadBytes(dir.File("one.csv"));
  EXPECT_NE(std::string::npos, csv.find("\nPeerless,SDS-P830657,44.75,1.0866324,0.55,2.74,0.46,6.05,")) << csv;
}

TEST(RoundTrip, SpkrlibToCsvToSpkrlibKeepsEveryFieldByte) {
  DriverRecord r;
  r.SetText(TextField::kModelNumber, " lead, \"quoted\"");
  r.SetText(TextField::kManufacturer, "DELETE me");
  r.SetText(TextField::kComment, "line one\nline two, with comma");
  const float kOdd[] = {1.0f / 3, 1e-30f, 123456.789f, -0.1f, 3e37f, 0, 7, 0.4f, 2.5f, 0.1f, 20, 4.5f, 1e5f, 0.52f};
  for (int f = 0; f <= static_cast<int>(NumberField::kEqDamping); ++f) {
    ASSERT_TRUE(r.SetNumber(static_cast<NumberField>(f), kOdd[f]).ok());
  }
  std::memcpy(r.mutable_bytes().data() + 172, "\x01\x02 ,\"\xff" "spare-b-fifteen", 21);
  TempDir dir{"spkrtool"};
  WriteBytes(dir.File("lib"), std::string(r.bytes().begin(), r.bytes().end()));
  size_t n = 0;
  ASSERT_TRUE(ExportCsv(dir.File("lib"), dir.File("x.csv"), &n).ok());
  ASSERT_TRUE(ImportCsv(dir.File("x.csv"), dir.File("back"), &n).ok());
  EXPECT_EQ(ReadBytes(dir.File("lib")), ReadBytes(dir.File("back")));
}

TEST(ExactNumber, ShortestFormThatReadsBack) {
  EXPECT_EQ("0.4", ExactNumber(0.4f));
  EXPECT_EQ("44.75", ExactNumber(44.75f));
  EXPECT_EQ("0.33333334", ExactNumber(1.0f / 3));  // 8 digits are enough here
  for (float v : {1.0f / 3, 1e-30f, 123456.789f, 3e37f, 0.1f, 1.0866324f}) {
    EXPECT_EQ(v, std::strtof(ExactNumber(v).c_str(), nullptr)) << ExactNumber(v);
  }
}

// Bad input: the line and the field are named, and nothing is written.
TEST(Import, ErrorsNameLineAndFieldAndWriteNothing) {
  const std::string good = "Maker,W1,30,40,0.5,2,0.4,6,5,200,50,ok,src\n";
  const struct {
    std::string csv;
    std::string message;
  } kCases[] = {
      {kHeader + good + "Maker,W2,30,forty,0.5,2,0.4,6,5,200,50,ok,src\n",
       "line 3, field vas_l: \"forty\" is not a number"},
      {kHeader + good + "Maker,W2,,40,0.5,2,0.4,6,5,200,50,ok,src\n", "line 3, field fs_hz: empty"},
      {kHeader + "Maker,W2,30,inf,0.5,2,0.4,6,5,200,50,ok,src\n", "line 2, field vas_l: \"inf\" is not a number"},
      {kHeader + "Maker,W2,1e39,40,0.5,2,0.4,6,5,200,50,ok,src\n",
       "line 2, field fs_hz: \"1e39\" is too large or too small"},
      {kHeader + "Maker,W2,2e38,40,0.5,2,0.4,6,5,200,50,ok,src\n",
       "line 2, field fs_hz: \"2e38\" is too large or too small"},
      {kHeader + "Maker,W2,30,40,0.5,2,0.4,6,5,-200,50,ok,src\n", "line 2, field sd_cm2: an area cannot be negative"},
      {kHeader + "Maker,ABCDEFGHIJKLMNOPQRSTUVWXYZ,30,40,0.5,2,0.4,6,5,200,50,ok,src\n",
       "line 2, field model: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" has 26 characters; the record holds 20"},
      {kHeader + good + good + "Maker,W2,30,40\n", "line 4: 4 fields, but the header names 13"},
      {kHeader + good + "\"Maker,W2,30,40,0.5,2,0.4,6,5,200,50,ok,src\n", "line 3: a quoted field is not closed"},
      {kHeader + "\"Mak\"er,W2,30,40,0.5,2,0.4,6,5,200,50,ok,src\n",
       "line 2: a quoted field must be followed by a comma"},
      {"manufacturer,model,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w\n" + good, "line 1: no column fs_hz"},
      {"manufacturer,model,fs_hz,vas_l,vas_ft3,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w\n",
       "line 1: the columns vas_ft3 and vas_l give the same value"},
      {"model,Model\n", "line 1: the column model appears twice"},
      {"manufacturer,model,fs_hz,vas_ft3,qes,qms,qts,re_ohm,xmax_in,piston_diameter_in,power_w,spare_a\n"
       "M,W,30,1,0.5,2,0.4,6,0.2,8,50,12345\n",
       "line 2, field spare_a: \"12345\" is not 12 hexadecimal digits"},
      {"", "line 1: no header line"},
  };
  TempDir dir{"spkrtool"};
  const std::string lib = dir.File("SPKRLIB");
  WriteBytes(lib, "the user's own file");
  for (const auto& c : kCases) {
    WriteBytes(dir.File("in.csv"), c.csv);
    size_t n = 0;
    const Status status = ImportCsv(dir.File("in.csv"), lib, &n);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_NE(std::string::npos, status.message().find(dir.File("in.csv") + " " + c.message)) << status.message();
    EXPECT_EQ("the user's own file", ReadBytes(lib));
  }
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(dir.File("")), {}) - 1);  // no temp file left
}

TEST(Import, EmptyQValuesAreUnknown) {
  std::vector<DriverRecord> records;
  ASSERT_TRUE(RecordsFromCsv(kHeader + "M,W,30,40,,,0.38,6,5,200,50,qts only,\n", &records).ok());
  EXPECT_EQ(0, records[0].Number(NumberField::kQes));
  EXPECT_EQ(0, records[0].Number(NumberField::kQms));
  EXPECT_EQ(0.38f, records[0].Number(NumberField::kQts));
}

TEST(Export, RefusesAFileOfPartialRecords) {
  TempDir dir{"spkrtool"};
  WriteBytes(dir.File("lib"), std::string(200, ' '));
  size_t n = 0;
  EXPECT_FALSE(ExportCsv(dir.File("lib"), dir.File("out.csv"), &n).ok());
  EXPECT_FALSE(ExportCsv(dir.File("missing"), dir.File("out.csv"), &n).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

int RunTool(const std::string& args, std::string* err) {
  TempDir dir{"spkrtool"};
  const std::string command = std::string(SONO_BIN_DIR) + "/spkrtool " + args + " 2>" + dir.File("err");
  const int status = std::system(command.c_str());
  *err = ReadBytes(dir.File("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, ImportExportAndItsErrors) {
  TempDir dir{"spkrtool"};
  std::string err;
  EXPECT_EQ(0, RunTool("import " + kStarterCsv + " " + dir.File("SPKRLIB"), &err)) << err;
  EXPECT_EQ(0, RunTool("export " + dir.File("SPKRLIB") + " " + dir.File("out.csv"), &err)) << err;
  EXPECT_EQ(20u * kRecordSize, ReadBytes(dir.File("SPKRLIB")).size());

  WriteBytes(dir.File("bad.csv"), kHeader + "M,W,30,40,0.5,2,0.4,6,five,200,50,c,s\n");
  const std::string before = ReadBytes(dir.File("SPKRLIB"));
  EXPECT_EQ(1, RunTool("import " + dir.File("bad.csv") + " " + dir.File("SPKRLIB"), &err));
  EXPECT_EQ("spkrtool: " + dir.File("bad.csv") +
                " line 2, field xmax_mm: \"five\" is not a number; nothing was written\n",
            err);
  EXPECT_EQ(before, ReadBytes(dir.File("SPKRLIB")));
  EXPECT_EQ(2, RunTool("import only-one-argument", &err));
}

TEST(Program, TheBuildMakesTheStarterDatabase) {
  TempDir dir{"spkrtool"};
  size_t n = 0;
  ASSERT_TRUE(ImportCsv(kStarterCsv, dir.File("SPKRLIB"), &n).ok());
  EXPECT_EQ(ReadBytes(dir.File("SPKRLIB")), ReadBytes(std::string(SONO_BIN_DIR) + "/../SPKRLIB"));
}

}  // namespace
}  // namespace sono
