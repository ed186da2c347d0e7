#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "spkrtool/convert.h"
#include "spkrtool/csv.h"
#include "records/curve_file.h"
#include "records/number_format.h"
#include "testing/impedance_sweep.h"
#include "testing/test_support.h"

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

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// spkrtool with `args` (shell words), in the folder `cwd` when one is given.
ToolRun RunTool(const std::string& args, const std::string& cwd = "") {
  TempDir dir{"spkrtool"};
  const std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + SONO_BIN_DIR + "/spkrtool " + args +
                              " >" + dir.File("out") + " 2>" + dir.File("err");
  const int status = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadBytes(dir.File("out"));
  run.err = ReadBytes(dir.File("err"));
  return run;
}

int RunTool(const std::string& args, std::string* err) {
  const ToolRun run = RunTool(args);
  *err = run.err;
  return run.status;
}

TEST(Program, ImportExportAndItsErrors) {
  TempDir dir{"spkrtool"};
  ToolRun run = RunTool("import " + kStarterCsv + " " + dir.File("SPKRLIB"));
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("spkrtool: 20 drivers appended to " + dir.File("SPKRLIB") + ", which holds 20 drivers now\n", run.out);
  run = RunTool("export " + dir.File("SPKRLIB") + " " + dir.File("out.csv"));
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(20u * kRecordSize, ReadBytes(dir.File("SPKRLIB")).size());

  WriteBytes(dir.File("one.csv"), kHeader + "M,W,30,40,0.5,2,0.4,6,5,200,50,c,s\n");
  run = RunTool("import " + dir.File("one.csv") + " " + dir.File("ONE"));
  EXPECT_EQ("spkrtool: 1 driver appended to " + dir.File("ONE") + ", which holds 1 driver now\n", run.out);

  std::string err;
  WriteBytes(dir.File("bad.csv"), kHeader + "M,W,30,40,0.5,2,0.4,6,five,200,50,c,s\n");
  const std::string before = ReadBytes(dir.File("SPKRLIB"));
  EXPECT_EQ(1, RunTool("import " + dir.File("bad.csv") + " " + dir.File("SPKRLIB"), &err));
  EXPECT_EQ("spkrtool: " + dir.File("bad.csv") +
                " line 2, field xmax_mm: \"five\" is not a number; nothing was written\n",
            err);
  EXPECT_EQ(before, ReadBytes(dir.File("SPKRLIB")));
}

// Record texts and the CSV and TSV cells they become: what a terminal or a
// spreadsheet would run is exported as text, control bytes as the record's
// symbols of them, formula cells behind an apostrophe.
struct NeutralisedText {
  std::string text, cell;
};
const NeutralisedText kNeutralisedTexts[] = {
    {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
    {"@SUM(1+1)", "'@SUM(1+1)"},
    {"+cmd|/c calc!A0", "'+cmd|/c calc!A0"},
    {"-2+3", "'-2+3"},
    {"'kept", "''kept"},
    {"''=two", "'''=two"},
    {"a=b+c", "a=b+c"},
    {"\x1b[31mred\x1b[0m", "\u2190[31mred\u2190[0m"},
    {"bell\x07", "bell\u2022"},
    {"\x1b]0;title\x07", "\u2190]0;title\u2022"},
    {"tab\there", "tab\u25cbhere"},
    {"line\r\nend", "line\u266a\u25d9end"},
    {"del\x7f", "del\u2302"},
    {"\x01\x1f", "\u263a\u25bc"},
    {"\x14\x15", "\u00b6\u00a7"},  // symbols of two bytes in UTF-8
};

// A record with `text` as its maker, model and comment.
DriverRecord RecordOfText(const std::string& text) {
  DriverRecord r;
  r.SetText(TextField::kManufacturer, text);
  r.SetText(TextField::kModelNumber, text);
  r.SetText(TextField::kComment, text);
  for (int f = 0; f <= static_cast<int>(NumberField::kEqDamping); ++f) (void)r.SetNumber(static_cast<NumberField>(f), 1);
  return r;
}

std::string BytesOf(const DriverRecord& r) { return std::string(r.bytes().begin(), r.bytes().end()); }

// The built program's own import reads every field back byte for byte.
TEST(Program, ExportsNeutraliseFormulasAndControlBytesAndImportReadsThemBack) {
  const auto& kCases = kNeutralisedTexts;
  TempDir dir{"spkrtool"};
  std::string lib;
  for (const auto& c : kCases) lib += BytesOf(RecordOfText(c.text));
  WriteBytes(dir.File("SPKRLIB"), lib);
  ToolRun run = RunTool("export " + dir.File("SPKRLIB") + " " + dir.File("out.csv"));
  ASSERT_EQ(0, run.status) << run.err;
  run = RunTool("export-tsv " + dir.File("SPKRLIB") + " " + dir.File("out.tsv"));
  ASSERT_EQ(0, run.status) << run.err;
  const std::string csv = ReadBytes(dir.File("out.csv")), tsv = ReadBytes(dir.File("out.tsv"));
  // No control byte but the line ends of the rows (and the TSV's tabs).
  for (const std::string* text : {&csv, &tsv}) {
    EXPECT_EQ(std::string::npos, text->find_first_of(std::string("\x01\x07\x1b\x1f\x7f\r", 6)));
  }
  std::vector<CsvRow> rows;
  ASSERT_TRUE(ParseCsv(csv, &rows).ok());
  ASSERT_EQ(std::size(kCases) + 1, rows.size());
  std::istringstream tsv_rows(tsv);
  std::string tsv_row;
  std::getline(tsv_rows, tsv_row);  // the header
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].cell);
    EXPECT_EQ(kCases[i].cell, rows[i + 1].fields[0]);
    EXPECT_EQ(kCases[i].cell, rows[i + 1].fields[11]);  // the comment
    ASSERT_TRUE(std::getline(tsv_rows, tsv_row));
    EXPECT_EQ(kCases[i].cell + "\t" + kCases[i].cell + "\t", tsv_row.substr(0, 2 * kCases[i].cell.size() + 2));
  }
  // Standard output (a terminal) gets the same bytes as the file.
  run = RunTool("export " + dir.File("SPKRLIB") + " -");
  EXPECT_EQ(csv, run.out);

  run = RunTool("import --replace " + dir.File("out.csv") + " " + dir.File("back"));
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(lib, ReadBytes(dir.File("back")));
  run = RunTool("import-tsv " + dir.File("from-tsv") + " " + dir.File("out.tsv"));
  ASSERT_EQ(0, run.status) << run.err;
  const std::string from_tsv = ReadBytes(dir.File("from-tsv"));
  ASSERT_EQ(lib.size(), from_tsv.size());
  for (size_t at = 0; at < lib.size(); at += kRecordSize) {
    EXPECT_EQ(lib.substr(at, 40), from_tsv.substr(at, 40)) << "model and maker of record " << at / kRecordSize + 1;
  }
}

// A WDR file holds a record's control bytes as the same symbols, its texts
// without the apostrophe (design tools read them, not spreadsheets); the
// built program's import-wdr reads the symbols back as the bytes.
TEST(Program, WdrExportWritesControlBytesAsSymbolsAndImportReadsThemBack) {
  TempDir dir{"spkrtool"};
  for (const NeutralisedText& c : kNeutralisedTexts) {
    SCOPED_TRACE(c.cell);
    const std::string lib = dir.File("SPKRLIB"), out = dir.File("out"), back = dir.File("back");
    std::filesystem::remove_all(out);
    std::filesystem::remove(back);
    const DriverRecord record = RecordOfText(c.text);
    WriteBytes(lib, BytesOf(record));
    ToolRun run = RunTool("export-wdr " + lib + " " + out);
    ASSERT_EQ(0, run.status) << run.err;
    const std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(out), {});
    ASSERT_EQ(1u, files.size());
    const std::string wdr = ReadBytes(files[0]);
    // The texts as the CSV cells less the apostrophe, a comment's line break
    // as the WDR's byte A4; no control byte but the lines' CR LF.
    const std::string text = c.cell != c.text && c.cell[0] == '\'' ? c.cell.substr(1) : c.cell;
    std::string comment = text;
    if (const size_t lf = comment.find("\u25d9"); lf != std::string::npos) comment.replace(lf, 3, "\xA4");
    EXPECT_NE(std::string::npos,
              wdr.find("\r\nBrand=" + text + "\r\nModel=" + text + "\r\nComment=" + comment + "\r\n"))
        << wdr;
    std::string lines = wdr;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 2);
    EXPECT_EQ(std::string::npos, lines.find_first_of(std::string("\0\x01\x07\n\r\x14\x15\x1b\x1f\x7f", 10)));

    run = RunTool("import-wdr " + back + " '" + files[0].string() + "'");
    ASSERT_EQ(0, run.status) << run.err;
    const std::string imported = ReadBytes(back), original = BytesOf(record);
    ASSERT_EQ(original.size(), imported.size());
    for (TextField f : {TextField::kManufacturer, TextField::kModelNumber, TextField::kComment}) {
      const FieldSpan span = Span(f);
      EXPECT_EQ(original.substr(span.offset, span.width), imported.substr(span.offset, span.width))
          << "field " << static_cast<int>(f);
    }
  }
}

// Several CSV files make one driver file, in their order, or nothing.
TEST(Program, ImportOfSeveralCsvFiles) {
  TempDir dir{"spkrtool"};
  WriteBytes(dir.File("a.csv"), kHeader + "A,W1,30,40,0.5,2,0.4,6,5,200,50,c,s\n");
  WriteBytes(dir.File("b.csv"), kHeader + "B,W2,31,40,0.5,2,0.4,6,5,200,50,c,s\nB,W3,32,40,0.5,2,0.4,6,5,200,50,c,s\n");
  ToolRun run = RunTool("import " + dir.File("a.csv") + " " + dir.File("b.csv") + " " + dir.File("lib"));
  EXPECT_EQ("spkrtool: 3 drivers appended to " + dir.File("lib") + ", which holds 3 drivers now\n", run.out) << run.err;
  std::vector<DriverRecord> records;
  ASSERT_TRUE(ReadLibrary(dir.File("lib"), &records).ok());
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ(30, records[0].Number(NumberField::kFs));
  EXPECT_EQ(31, records[1].Number(NumberField::kFs));
  EXPECT_EQ(32, records[2].Number(NumberField::kFs));

  // An error in the second file, and more drivers together than the main
  // program reaches: the file named, the database as it was.
  std::string many = kHeader;
  for (int i = 0; i < 500; ++i) many += "M,W" + std::to_string(i) + ",30,40,0.5,2,0.4,6,5,200,50,c,s\n";
  WriteBytes(dir.File("500.csv"), many);
  WriteBytes(dir.File("bad.csv"), kHeader + "M,W,30,40,0.5,2,0.4,6,five,200,50,c,s\n");
  const std::string before = ReadBytes(dir.File("lib"));
  std::string too_many = kHeader;
  for (int i = 0; i < 999; ++i) too_many += "M,W" + std::to_string(i) + ",30,40,0.5,2,0.4,6,5,200,50,c,s\n";
  WriteBytes(dir.File("toomany.csv"), too_many + "M,\"W,30\n");
  const struct {
    std::string files, message, lib = "";
  } kCases[] = {
      {dir.File("a.csv") + " " + dir.File("bad.csv"),
       "spkrtool: " + dir.File("bad.csv") + " line 2, field xmax_mm: \"five\" is not a number; nothing was written\n"},
      {dir.File("500.csv") + " " + dir.File("a.csv") + " " + dir.File("500.csv"),
       "spkrtool: " + dir.File("500.csv") + " line 496: with it " + dir.File("lib") +
           ", which holds 3 drivers, would hold more than 998 drivers; the main program reaches records 1 to 998 "
           "only; nothing was written\n"},
      {dir.File("500.csv") + " " + dir.File("500.csv"),
       "spkrtool: " + dir.File("500.csv") +
           " line 500: with it the CSV files hold more than 998 drivers; the main program reaches records 1 to 998 "
           "only; nothing was written\n",
       dir.File("new")},
      // Reading stops at the first row too many: the quoted field left open
      // after it is never looked at.
      {dir.File("toomany.csv"),
       "spkrtool: " + dir.File("toomany.csv") +
           " line 1000: more than 998 drivers; the main program reaches records 1 to 998 only; nothing was written\n",
       dir.File("new")},
  };
  for (const auto& c : kCases) {
    const std::string lib = c.lib.empty() ? dir.File("lib") : c.lib;
    run = RunTool("import " + c.files + " " + lib);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(c.message, run.err);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(before, ReadBytes(dir.File("lib")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
  }
}

// A command line that is wrong: one line naming what is wrong, status 2.
TEST(Program, CommandLineErrorsAreOneLine) {
  const struct {
    const char* args;
    const char* message;
  } kCases[] = {
      {"", "no command given"},
      {"frobnicate x y", "unknown command frobnicate"},
      {"--frobnicate", "unknown command --frobnicate"},
      {"import only-one-argument", "import needs one or more CSV files and SPKRLIB"},
      {"export a", "export needs SPKRLIB and CSV"},
      {"export a b c", "export needs SPKRLIB and CSV"},
      {"import-wdr SPKRLIB", "import-wdr needs SPKRLIB and one or more files"},
      {"export-wdr SPKRLIB", "export-wdr needs SPKRLIB and DIR"},
      {"import-tsv SPKRLIB", "import-tsv needs SPKRLIB and one or more files"},
      {"export-tsv SPKRLIB", "export-tsv needs SPKRLIB and FILE.tsv"},
      {"find", "find needs one or more words"},
      {"find --database", "--database needs a file"},
      {"find --database= a", "--database needs a file"},
      {"find --database SPKRLIB", "find needs one or more words"},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(2, run.status) << c.args;
    EXPECT_EQ(std::string("spkrtool: ") + c.message + " (see --help)\n", run.err) << c.args;
    EXPECT_EQ("", run.out) << c.args;
  }
  ToolRun run = RunTool("--version");
  EXPECT_EQ(0, run.status);
  EXPECT_TRUE(run.out.starts_with("spkrtool (SONOBUILDER) ")) << run.out;
  EXPECT_EQ(1, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
  run = RunTool("--help");
  EXPECT_EQ(0, run.status);
  for (const char* text : {"spkrtool find [--database SPKRLIB] WORD...", "spkrtool find WORD SPKRLIB", "spkrtool import [--replace] CSV... SPKRLIB", "--version"}) {
    EXPECT_NE(std::string::npos, run.out.find(text)) << text;
  }
}

const std::string kStarterLib = std::string(SONO_BIN_DIR) + "/../SPKRLIB";
const std::string kDriverBaseCsv = std::string(SONO_SOURCE_DIR) + "/data/driver-base-woofers.csv";

// The built starter database: the 20 drivers of data/drivers.csv, then every
// row of data/driver-base-woofers.csv converted to the record's units.
TEST(StarterDatabase, TwentyDriversThenTheDriverBaseRows) {
  const std::string built = ReadBytes(kStarterLib);
  ASSERT_EQ(739u * kRecordSize, built.size());
  TempDir dir{"spkrtool"};
  size_t n = 0;
  ASSERT_TRUE(ImportCsv(kStarterCsv, dir.File("twenty"), &n).ok());
  EXPECT_EQ(ReadBytes(dir.File("twenty")), built.substr(0, 20 * kRecordSize));

  std::vector<DriverRecord> records;
  ASSERT_TRUE(ReadLibrary(kStarterLib, &records).ok());
  std::vector<CsvRow> rows;
  ASSERT_TRUE(ParseCsv(ReadBytes(kDriverBaseCsv), &rows).ok());
  ASSERT_EQ(720u, rows.size());
  ASSERT_EQ(std::vector<std::string>({"manufacturer", "model", "fs_hz", "vas_l", "qes", "qms", "qts", "re_ohm",
                                      "xmax_mm", "sd_cm2", "power_w", "comment", "source"}),
            rows[0].fields);
  auto number = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
  auto padded = [](const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); };
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& f = rows[i].fields;
    const DriverRecord& r = records[19 + i];
    SCOPED_TRACE("record " + std::to_string(20 + i) + ": " + f[0] + " " + f[1]);
    EXPECT_EQ(padded(f[0], 20), r.Text(TextField::kManufacturer));
    EXPECT_EQ(padded(f[1], 20), r.Text(TextField::kModelNumber));
    EXPECT_EQ(padded(f[11], 40), r.Text(TextField::kComment));
    EXPECT_EQ(static_cast<float>(number(f[2])), r.Number(NumberField::kFs));
    EXPECT_EQ(static_cast<float>(number(f[3]) / 28.316846), r.Number(NumberField::kVasFt3));
    EXPECT_EQ(static_cast<float>(number(f[4])), r.Number(NumberField::kQes));
    EXPECT_EQ(static_cast<float>(number(f[5])), r.Number(NumberField::kQms));
    EXPECT_EQ(static_cast<float>(number(f[6])), r.Number(NumberField::kQts));
    EXPECT_EQ(static_cast<float>(number(f[7])), r.Number(NumberField::kRe));
    EXPECT_EQ(static_cast<float>(number(f[8]) / 25.4), r.Number(NumberField::kXmaxIn));
    EXPECT_EQ(static_cast<float>(2 * std::sqrt(number(f[9]) / 6.4516 / std::numbers::pi)),
              r.Number(NumberField::kPistonDiameterIn));
    EXPECT_EQ(static_cast<float>(number(f[10])), r.Number(NumberField::kPowerRating));
    EXPECT_EQ(1, r.Number(NumberField::kVb));
    EXPECT_EQ(4, r.Number(NumberField::kSystemOrder));
    EXPECT_FALSE(r.IsDeleted());
  }
  // Spot checks in the datasheet's own units.
  EXPECT_EQ("18Sound             ", records[20].Text(TextField::kManufacturer));
  EXPECT_EQ("10M600              ", records[20].Text(TextField::kModelNumber));
  EXPECT_NEAR(25.6 / 28.316846, records[20].Number(NumberField::kVasFt3), 1e-6);  // 0.904 ft^3
  EXPECT_NEAR(4 / 25.4, records[20].Number(NumberField::kXmaxIn), 1e-6);           // 0.157 in
}

// Into a database that holds drivers, an import appends; --replace puts the
// imported drivers in their place. Either way the summary says what the
// file holds now.
TEST(Program, ImportAppendsUnlessToldToReplace) {
  TempDir dir{"spkrtool"};
  const std::string lib = dir.File("SPKRLIB");
  ASSERT_EQ(0, RunTool("import " + kStarterCsv + " " + lib).status);
  const std::string twenty = ReadBytes(lib);
  WriteBytes(dir.File("one.csv"), kHeader + "M,W,30,40,0.5,2,0.4,6,5,200,50,c,s\n");

  ToolRun run = RunTool("import " + dir.File("one.csv") + " " + lib);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("spkrtool: 1 driver appended to " + lib + ", which holds 21 drivers now\n", run.out);
  const std::string after = ReadBytes(lib);
  ASSERT_EQ(21 * kRecordSize, after.size());
  EXPECT_EQ(twenty, after.substr(0, twenty.size()));

  run = RunTool("import --replace " + dir.File("one.csv") + " " + lib);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("spkrtool: 1 driver written to " + lib + ", which holds 1 driver now\n", run.out);
  EXPECT_EQ(after.substr(20 * kRecordSize), ReadBytes(lib));

  run = RunTool("export --replace " + lib + " " + dir.File("x.csv"));
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("spkrtool: --replace is an option of import only (see --help)\n", run.err);
}

// Exports write where they are pointed: through a link to the file it names,
// into a FIFO as it is, and to standard output for "-".
TEST(Program, ExportsFollowLinksAndWriteFifosAndStandardOutput) {
  TempDir dir{"spkrtool"};
  const std::string lib = dir.File("SPKRLIB");
  ASSERT_EQ(0, RunTool("import " + kStarterCsv + " " + lib).status);
  const ToolRun plain = RunTool("export " + lib + " " + dir.File("plain.csv"));
  ASSERT_EQ(0, plain.status) << plain.err;
  const std::string csv = ReadBytes(dir.File("plain.csv"));

  ToolRun run = RunTool("export " + lib + " -");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(csv, run.out);
  EXPECT_EQ("spkrtool: 20 drivers written to -\n", run.err);
  EXPECT_FALSE(std::filesystem::exists(dir.File("-")));

  WriteBytes(dir.File("shared.tsv"), "old");
  ASSERT_EQ(0, symlink("shared.tsv", dir.File("link.tsv").c_str()));
  run = RunTool("export-tsv " + lib + " " + dir.File("link.tsv"));
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.tsv")));
  EXPECT_EQ(0u, ReadBytes(dir.File("shared.tsv")).find("Manufacturer\tModel"));

  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
  std::string read_back;
  std::thread reader([&] { read_back = ReadBytes(dir.File("fifo")); });
  run = RunTool("export " + lib + " " + dir.File("fifo"));
  reader.join();
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(csv, read_back);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fifo")));
}

// Three drivers, one marked deleted, in a driver file of a temporary folder.
class Find : public testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("in.csv"), kHeader +
                                        "Acme Audio,W-100,28.5,40,0.5,2,0.4,6,5,200,50,c,s\n"
                                        "Bolt,xw-1000HD,120,2.8316846,,,0.75,6,12.7,200,50,c,s\n"
                                        "DELETE,W-10 old,30,400,0.5,0.5,,6,25.4,200,50,c,s\n");
    size_t n = 0;
    ASSERT_TRUE(ImportCsv(dir_.File("in.csv"), lib(), &n).ok());
  }
  std::string lib() const { return dir_.File("SPKRLIB"); }
  TempDir dir_{"spkrtool"};
};

TEST_F(Find, PartOfAModelAnyCaseInAlignedColumns) {
  const ToolRun run = RunTool("find W-10 " + lib());
  EXPECT_EQ(0, run.status) << run.err;
  // The third record holds no Qts: it is shown from Qes and Qms (0.25).
  EXPECT_EQ(
      "Record  Maker       Model      Fs (Hz)    Qts  Vas (ft^3)  Xmax (in)\n"
      "     1  Acme Audio  W-100        28.50  0.400       1.413      0.197\n"
      "     2  Bolt        xw-1000HD   120.00  0.750       0.100      0.500\n"
      "     3  DELETE      W-10 old     30.00  0.250      14.126      1.000\n",
      run.out);
  EXPECT_EQ("spkrtool: 3 drivers found in " + lib() + "\n", run.err);
}

// Every word must be in the maker or the model, in any order; the list on
// stdout is only the table, so it can be piped and counted; no match is
// status 1 and an error 2, as grep.
TEST_F(Find, EveryWordMustMatchStatusAsGrep) {
  const std::string table_head = "Record  Maker       Model  Fs (Hz)    Qts  Vas (ft^3)  Xmax (in)\n";
  const std::string acme = "     1  Acme Audio  W-100    28.50  0.400       1.413      0.197\n";
  const struct {
    std::string args;
    int status;
    std::string out, err;
  } kCases[] = {
      {"find aCmE " + lib(), 0, table_head + acme, "spkrtool: 1 driver found in " + lib() + "\n"},
      {"find --database " + lib() + " w-1 acme", 0, table_head + acme, "spkrtool: 1 driver found in " + lib() + "\n"},
      {"find --database=" + lib() + " 'audio W-100'", 0, table_head + acme,
       "spkrtool: 1 driver found in " + lib() + "\n"},
      {"find --database " + lib() + " acme bolt", 1, "",
       "spkrtool: no driver in " + lib() + " has \"acme bolt\" in its maker or model\n"},
      {"find 'no such' " + lib(), 1, "", "spkrtool: no driver in " + lib() + " has \"no such\" in its maker or model\n"},
      {"find --database " + dir_.File("missing") + " acme", 2, "",
       "spkrtool: cannot read " + dir_.File("missing") + ": No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(c.status, run.status) << c.args;
    EXPECT_EQ(c.out, run.out) << c.args;
    EXPECT_EQ(c.err, run.err) << c.args;
  }
}

// Two words of which the last is no file: both are words, in SPKRLIB of the
// current folder.
TEST_F(Find, TwoWordsInTheCurrentFolder) {
  const ToolRun run = RunTool("find bolt 1000", dir_.path());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("     2  Bolt   xw-1000HD  ")) << run.out;
  EXPECT_EQ("spkrtool: 1 driver found in SPKRLIB\n", run.err);
}

TEST_F(Find, SpkrlibOfTheCurrentFolder) {
  const ToolRun run = RunTool("find bolt", dir_.path());
  EXPECT_NE(std::string::npos, run.out.find("     2  Bolt   xw-1000HD  ")) << run.out;
  EXPECT_EQ("spkrtool: 1 driver found in SPKRLIB\n", run.err);
}

// In the starter database: every driver of a maker, in record order.
TEST(FindInTheStarterDatabase, EveryDriverOfAMaker) {
  const ToolRun run = RunTool("find 'b&c speakers' " + kStarterLib);
  EXPECT_EQ(0, run.status) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(line.starts_with("Record  Maker         Model")) << line;
  std::vector<int> numbers;
  while (std::getline(lines, line)) numbers.push_back(std::stoi(line));
  EXPECT_EQ("spkrtool: 144 drivers found in " + kStarterLib + "\n", run.err);
  ASSERT_EQ(144u, numbers.size());
  EXPECT_EQ(9, numbers[0]);  // 12TBX100-8 of the twenty
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_GT(numbers[1], 20);

  // Words of the maker and of the model together.
  const ToolRun two = RunTool("find --database " + kStarterLib + " 'b&c 5fg44'");
  EXPECT_EQ(0, two.status) << two.err;
  EXPECT_NE(std::string::npos, two.out.find("\n   296  B&C Speakers  5FG44-16")) << two.out;
  EXPECT_NE(std::string::npos, two.out.find("\n   297  B&C Speakers  5FG44-8 ")) << two.out;
  EXPECT_EQ("spkrtool: 2 drivers found in " + kStarterLib + "\n", two.err);
}

// spkrtool fit on impedance files written as a measurement program writes
// them, from a driver of known mechanical elements.
class Fit : public ::testing::Test {
 protected:
  void SetUp() override {
    const Mechanical d;
    const std::pair<const char*, Curve> kFiles[] = {
        {"free.zma", Sweep(d, PlainLe(0.5e-3), 0)},
        {"mass.zma", Sweep(d, PlainLe(0.5e-3), 0, 0.012)},
        {"box.zma", Sweep(d, PlainLe(0.5e-3), 0, 0, 0.040)},
    };
    for (const auto& [name, curve] : kFiles) {
      WriteBytes(dir_.File(name), CurveText(curve, CurveKind::kImpedance, {"impedance jig"}));
    }
  }
  std::string F(const std::string& name) const { return dir_.File(name); }
  TempDir dir_{"spkrtool-fit"};
};

TEST_F(Fit, PrintsTheParametersAndHowWellTheyFit) {
  const ToolRun run = RunTool("fit " + F("free.zma") + " --added-mass 12 " + F("mass.zma") + " --sd 200");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(run.out.starts_with("spkrtool: " + F("free.zma") + ": 200 points, 10 to 20000 Hz, rms error ")) << run.out;
  for (const char* row : {"\nFs        31.83 Hz\n", "\nQms       3.333\n", "\nMms          25 g\n", "\nCms           1 mm/N\n",
                          "\nBl          7.5 T m\n", "\nVas       56.18 l\n", "\nSd          200 cm2\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(row)) << row << run.out;
  }
  // Without the cone area and without a second curve: what is missing is said.
  EXPECT_NE(std::string::npos, RunTool("fit " + F("free.zma") + " --box 40 " + F("box.zma")).out.find(
                                   "\nMms, Cms and Bl need the cone area: --sd CM2 or --piston-diameter-in D\n"));
  EXPECT_NE(std::string::npos,
            RunTool("fit " + F("free.zma")).out.find("\nMms, Cms, Bl and Vas need a second curve: "));
}

TEST_F(Fit, ASemiInductiveCoilIsDescribedByItsKAndN) {
  // 3 ohm at 1 kHz, rising as f^0.7: K = 3 / (2 pi 1000)^0.7.
  const Mechanical d;
  const Coil coil = SemiInductance(3 / std::pow(2 * kSweepPi * 1000, 0.7), 0.7);
  WriteBytes(F("semi.zma"), CurveText(Sweep(d, coil, 0), CurveKind::kImpedance, {}));
  WriteBytes(F("semi-mass.zma"), CurveText(Sweep(d, coil, 0, 0.012), CurveKind::kImpedance, {}));
  const ToolRun run = RunTool("fit " + F("semi.zma") + " --added-mass 12 " + F("semi-mass.zma") + " --sd 200");
  EXPECT_EQ(0, run.status) << run.err;
  for (const char* row : {"\nRe            6 ohm\n", "\nFs        31.83 Hz\n", "\nQes      0.5333\n",
                          "\nK      0.006583 ohm s^n\n", "\nn           0.7\n", "\nBl          7.5 T m\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(row)) << row << run.out;
  }
  EXPECT_EQ(std::string::npos, run.out.find("\nL2 ")) << run.out;
}

// The value of a row of the parameter table ("Fs        31.83 Hz").
double Row(const std::string& report, const std::string& name) {
  const size_t at = report.find("\n" + name + " ");
  EXPECT_NE(std::string::npos, at) << name << report;
  return at == std::string::npos ? NAN : std::stod(report.substr(at + 1 + name.size()));
}

// sonosim, given the fitted driver and the coil options spkrtool prints,
// writes the impedance the driver has: in a box so large that the cone feels
// almost none of it, the curve it was fitted to, to within the fit's error.
TEST_F(Fit, TheFittedCoilGoesToSonosimsImpedance) {
  Mechanical d;
  d.sd = 0.005;  // a Vas of 3.5 litres, 1/160 of the box's
  const double box_m3 = 20 * 0.0283168466;
  const struct {
    const char* name;
    Coil coil;
    std::regex options;  // the line, with the fitted values
  } kCases[] = {
      {"lossy", [](std::complex<double> s) { return s * 0.3e-3 + s * 0.8e-3 * 6.0 / (6.0 + s * 0.8e-3); },
       std::regex("sonosim options: --le-mh 0\\.[23]\\d* --le-l2-mh 0\\.[78]\\d* --le-r2-ohm [56]\\.\\d+")},
      {"semi", SemiInductance(3 / std::pow(2 * kSweepPi * 1000, 0.7), 0.7),
       std::regex("sonosim options: --le-mh [0-9.e-]+ --le-k 0\\.00[67]\\d* --le-n 0\\.[67]\\d*")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string free = F(std::string(c.name) + ".zma"), mass = F(std::string(c.name) + "-mass.zma");
    WriteBytes(free, CurveText(Sweep(d, c.coil, 0.01), CurveKind::kImpedance, {}));
    WriteBytes(mass, CurveText(Sweep(d, c.coil, 0.01, 0.005), CurveKind::kImpedance, {}));
    const ToolRun fit = RunTool("fit " + free + " --added-mass 5 " + mass + " --sd 50");
    ASSERT_EQ(0, fit.status) << fit.err;
    const size_t line = fit.out.find("\nsonosim options: ");
    ASSERT_NE(std::string::npos, line) << fit.out;
    const std::string options = fit.out.substr(line + 1, fit.out.find('\n', line + 1) - line - 1);
    // The last line; noise of 1 % leaves the values near, not at, the computed ones.
    EXPECT_TRUE(std::regex_match(options, c.options)) << options;
    EXPECT_EQ(fit.out.size(), line + 1 + options.size() + 1);
    const double rms_ohm = std::stod(fit.out.substr(fit.out.find("rms error ") + 10));

    const std::string zma = F(std::string(c.name) + "-box.zma");
    const std::string sim = std::string(SONO_BIN_DIR) + "/sonosim --fs " + std::to_string(Row(fit.out, "Fs")) +
                            " --qes " + std::to_string(Row(fit.out, "Qes")) + " --qms " +
                            std::to_string(Row(fit.out, "Qms")) + " --re " + std::to_string(Row(fit.out, "Re")) +
                            " --vas-l " + std::to_string(Row(fit.out, "Vas")) +
                            " --xmax-mm 5 --order 2 --vb 20 --per-octave 12 --from 10 --to 20000 --zma " + zma + " " +
                            options.substr(std::string("sonosim options: ").size()) + " >/dev/null";
    ASSERT_EQ(0, std::system(sim.c_str())) << sim;
    Curve written;
    ASSERT_TRUE(ReadCurveFile(zma, CurveKind::kImpedance, &written).ok());
    ASSERT_EQ(133u, written.points.size());
    double sum = 0;
    for (const CurvePoint& p : written.points) {
      const std::complex<double> s(0, 2 * kSweepPi * p.hz);
      const std::complex<double> zm =
          s * d.mms + d.rms + 1.0 / (s * d.cms) + d.sd * d.sd / (s * (box_m3 / kRhoC2));
      const std::complex<double> want = d.re + c.coil(s) + d.bl * d.bl / zm;
      sum += std::norm(std::polar(p.magnitude, p.third * kSweepPi / 180) - want);
    }
    EXPECT_LT(std::sqrt(sum / written.points.size()), rms_ohm) << fit.out;
  }
}

TEST_F(Fit, TheDriverGoesToACsvRowAndIntoADriverFile) {
  const Mechanical d;
  // The box and the added mass give the same driver; the 8.0 in piston is
  // 324.3 cm^2 (Vas scales with it squared).
  struct Case {
    std::string second;
    std::string area;
    double vas_l;
  };
  const Case kCases[] = {
      {"--added-mass 12 " + F("mass.zma"), "--sd 200", d.vas() * 1000},
      {"--box 40 " + F("box.zma"), "--sd 200", d.vas() * 1000},
      {"--added-mass 12 " + F("mass.zma"), "--piston-diameter-in 8", d.vas() * 1000 * std::pow(324.29 / 200, 2)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.second + " " + c.area);
    std::filesystem::remove(F("lib"));
    ToolRun run = RunTool("fit " + F("free.zma") + " " + c.second + " " + c.area + " --xmax-mm 6 --power-w 80 --csv " +
                          F("w.csv") + " --store " + F("lib") + " --model W8 --maker Bench");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("spkrtool: driver written to " + F("w.csv") + "\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("spkrtool: driver appended to " + F("lib") + ", which holds 1 driver now\n"));
    // The CSV imports to the record that --store stored.
    ASSERT_EQ(0, RunTool("import " + F("w.csv") + " " + F("lib2")).status);
    EXPECT_EQ(ReadBytes(F("lib")), ReadBytes(F("lib2")));
    std::filesystem::remove(F("lib2"));
    const DriverRecord r = RecordAt(F("lib"), 1);
    EXPECT_EQ("W8", Trim(r.Text(TextField::kModelNumber)));
    EXPECT_EQ("Bench", Trim(r.Text(TextField::kManufacturer)));
    EXPECT_EQ("fitted from free.zma", Trim(r.Text(TextField::kComment)));
    EXPECT_NEAR(d.fs(), r.Number(NumberField::kFs), d.fs() * 0.01);
    EXPECT_NEAR(d.qes(), r.Number(NumberField::kQes), d.qes() * 0.01);
    EXPECT_NEAR(d.qms(), r.Number(NumberField::kQms), d.qms() * 0.01);
    EXPECT_NEAR(d.re, r.Number(NumberField::kRe), d.re * 0.01);
    EXPECT_NEAR(c.vas_l / 28.316846, r.Number(NumberField::kVasFt3), c.vas_l / 28.316846 * 0.01);
    EXPECT_NEAR(6 / 25.4, r.Number(NumberField::kXmaxIn), 1e-6);
    EXPECT_EQ(80, r.Number(NumberField::kPowerRating));
  }
  // To standard output, the report on standard error.
  const ToolRun run = RunTool("fit " + F("free.zma") + " --box 40 " + F("box.zma") + " --sd 200 --csv -");
  EXPECT_TRUE(run.out.starts_with("manufacturer,model,fs_hz,vas_l,qes,qms,qts,re_ohm,xmax_mm,sd_cm2,power_w,comment\n"
                                  ",free,31.8")) << run.out;
  EXPECT_NE(std::string::npos, run.err.find("\nVas       56.1")) << run.err;
}

TEST_F(Fit, RefusesInOneLineNamingTheFileAndStoresNothing) {
  WriteBytes(F("few.zma"), "10 6 10\n20 8 20\n30 20 0\n40 8 -20\n");
  WriteBytes(F("bad.zma"), "* jig\n10 6 10\n20 8 x\n");
  std::string flat;
  for (int i = 1; i <= 40; ++i) flat += std::to_string(10 * i) + " 6 1\n";
  WriteBytes(F("flat.zma"), flat);
  const std::string store = " --sd 200 --store " + F("lib") + " --model M --maker K";
  struct Case {
    std::string args, message;
  };
  const Case kCases[] = {
      {F("few.zma") + " --box 40 " + F("box.zma") + store, F("few.zma") + ": too few points: 4, at least 12 are needed"},
      {F("free.zma") + " --box 40 " + F("bad.zma") + store, F("bad.zma") + " line 3: \"x\" is not a number"},
      {F("flat.zma") + " --box 40 " + F("box.zma") + store, F("flat.zma") + ": no resonance peak in the range"},
      {F("free.zma") + " --added-mass 12 " + F("box.zma") + store,
       F("box.zma") + ": the resonance did not move down with the added mass: 49.36 Hz, in free air 31.83 Hz"},
      {F("free.zma") + " --box 40 " + F("mass.zma") + store,
       F("mass.zma") + ": the resonance did not move up in the box: 26.16 Hz, in free air 31.83 Hz"},
      {F("missing.zma") + " --box 40 " + F("box.zma") + store, "could not read " + F("missing.zma") + ": No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = RunTool("fit " + c.args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("spkrtool: " + c.message + "; nothing was written\n", run.err);
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(std::filesystem::exists(F("lib")));
  }
  const Case kUsage[] = {
      {"", "no free-air impedance file given"},
      {F("free.zma") + " --box 40", "--box needs LITRES and a file"},
      {F("free.zma") + " --added-mass -3 " + F("mass.zma"), "--added-mass needs a number above 0, not \"-3\""},
      {F("free.zma") + " --box 40 " + F("box.zma") + " --added-mass 12 " + F("mass.zma"), "one of --added-mass and --box, once"},
      {F("free.zma") + " --sd 200 --piston-diameter-in 8", "one of --sd and --piston-diameter-in, once"},
      {F("free.zma") + " --box 40 " + F("box.zma") + " --sd 200 --store " + F("lib"), "--store needs --model and --maker"},
      {F("free.zma") + " --box 40 " + F("box.zma") + " --csv x.csv",
       "a driver for --csv or --store needs its Vas and cone area: --added-mass or --box, and --sd or --piston-diameter-in"},
      {F("free.zma") + " " + F("box.zma"), "one free-air file, then options; \"" + F("box.zma") + "\" is one too many"},
      {F("free.zma") + " --bogus", "unknown option --bogus"},
  };
  for (const Case& c : kUsage) {
    const ToolRun run = RunTool("fit " + c.args);
    EXPECT_EQ(2, run.status) << c.args;
    EXPECT_EQ("spkrtool: fit: " + c.message + " (see --help)\n", run.err);
  }
  EXPECT_FALSE(std::filesystem::exists(F("lib")));
}

// The README's example curves fit back to the woofer they were computed for.
TEST(FitTheReadmesExample, TheWooferOfTheCurves) {
  const std::string docs = std::string(SONO_SOURCE_DIR) + "/docs/";
  const ToolRun run = RunTool("fit " + docs + "example-free-air.zma --added-mass 12 " + docs +
                              "example-added-mass.zma --sd 200 --csv -");
  ASSERT_EQ(0, run.status) << run.err;
  std::vector<DriverRecord> records;
  ASSERT_TRUE(RecordsFromCsv(run.out, &records).ok());
  const Mechanical d;
  const DriverRecord& r = records.at(0);
  EXPECT_NEAR(d.fs(), r.Number(NumberField::kFs), d.fs() * 0.01);
  EXPECT_NEAR(d.qes(), r.Number(NumberField::kQes), d.qes() * 0.01);
  EXPECT_NEAR(d.qms(), r.Number(NumberField::kQms), d.qms() * 0.01);
  EXPECT_NEAR(d.re, r.Number(NumberField::kRe), d.re * 0.01);
  EXPECT_NEAR(d.vas() * 1000 / 28.316846, r.Number(NumberField::kVasFt3), d.vas() * 1000 / 28.316846 * 0.01);
  for (const char* row : {"\nMms       24.97 g\n", "\nBl        7.496 T m\n", "\nVas       56.24 l\n"}) {
    EXPECT_NE(std::string::npos, run.err.find(row)) << row;
  }
}

}  // namespace
}  // namespace sono
