// The utilities menu and the two printed reports over all records: the
// parameter report and the ideal-box report, condensed on 132 columns.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {

constexpr int kParameterLinesPerPage = 57;
constexpr int kIdealBoxLinesPerPage = 56;

void ParameterHeading(Printer& p, const std::string& file_spec) {
  p.PrintLine();
  p.PrintLine("  SONOBUILDER - SPKRLIB FILE LISTING                   ACTIVE FILE IS ==>  " + file_spec);
  p.PrintLine();
  p.PrintLine(" #    MODEL         MANUFACTURER     Fs     Vas    Qes    Qms    Qts  Power    Re   Xmax  Piston   Comments");
  p.PrintLine(" " + std::string(129, '-'));
}

void IdealBoxHeading(Printer& p, const std::string& file_spec) {
  p.PrintLine();
  p.PrintLine("  SONOBUILDER - SPKRLIB FILE IDEAL BOX CALCULATION                   ACTIVE FILE IS ==>  " +
              file_spec);
  p.PrintLine();
  p.PrintLine(" #    MODEL         MANUFACTURER     Fs       Vas     Qts   | Vb ideal     F3(-3dB)   Fb (box)   | Comments");
  p.PrintLine("                                    (Hz.)   (Ft.^3)         |  (Ft.^3)       (Hz.)      (Hz.)    |");
  p.PrintLine(" " + std::string(130, '-'));
}

// A field at its column; a value too wide for its picture before it pushes
// it on along the line instead of onto a line of its own.
void At(Printer& p, int col, const std::string& text) {
  p.FieldAt(col);
  p.Print(text);
}

// The comment that ends a line: cut to what is left of the line when values
// too wide for their pictures have pushed it on, so the line stays one line.
void CommentAt(Printer& p, int col, std::string_view comment, size_t width) {
  p.FieldAt(col);
  const size_t room = static_cast<size_t>(std::max(1, p.width() - p.col() + 1));
  p.Print(FitText(comment, std::min(width, room)));
}

void ParameterLine(Printer& p, int r, const DriverRecord& rec) {
  p.PrintNumber(r);
  At(p, 7, FitText(rec.Text(TextField::kModelNumber), 14));
  At(p, 21, FitText(rec.Text(TextField::kManufacturer), 14));
  At(p, 36, FormatPicture(rec.Number(NumberField::kFs), "###.##"));
  At(p, 43, FormatPicture(rec.Number(NumberField::kVasFt3), "###.##"));
  At(p, 50, FormatPicture(rec.Number(NumberField::kQes), "###.##"));
  At(p, 57, FormatPicture(rec.Number(NumberField::kQms), "###.##"));
  At(p, 64, FormatPicture(rec.Number(NumberField::kQts), "###.##"));
  At(p, 73, FormatPicture(rec.Number(NumberField::kPowerRating), "###"));
  At(p, 78, FormatPicture(rec.Number(NumberField::kRe), "##.##"));
  At(p, 86, FormatPicture(rec.Number(NumberField::kXmaxIn), ".##"));
  At(p, 92, FormatPicture(rec.Number(NumberField::kPistonDiameterIn), "##.#"));
  CommentAt(p, 98, rec.Text(TextField::kComment), 34);
  p.PrintLine();
}

// The ideal vented box of one record, in single precision. Nothing when the
// total Q it is computed from is not above 0 (Qes = -Qms, or negative
// values), which the powers cannot take.
struct IdealBox {
  float qts, vb_ft3, f3_hz, fb_hz;
};
std::optional<IdealBox> ComputeIdealBox(float fs, float vas, float qes, float qms) {
  if (qes + qms == 0) return std::nullopt;
  const float qts = qes * qms / (qes + qms);
  if (!(qts > 0) || !std::isfinite(qts)) return std::nullopt;
  return IdealBox{qts, 15.0f * vas * std::pow(qts, 2.87f), 0.26f * fs * std::pow(qts, -1.42f),
                  0.42f * fs * std::pow(qts, -0.9f)};
}

void IdealBoxLine(Printer& p, int r, const DriverRecord& rec, const std::optional<IdealBox>& box) {
  p.PrintNumber(r);
  At(p, 7, FitText(rec.Text(TextField::kModelNumber), 14));
  At(p, 21, FitText(rec.Text(TextField::kManufacturer), 14));
  At(p, 36, FormatPicture(rec.Number(NumberField::kFs), "###.##"));
  At(p, 45, FormatPicture(rec.Number(NumberField::kVasFt3), "###.##"));
  At(p, 53, FormatPicture(rec.Number(NumberField::kQts), "###.##"));
  At(p, 61, "|");
  if (box) {
    At(p, 64, FormatPicture(box->vb_ft3, "###.##"));
    At(p, 77, FormatPicture(box->f3_hz, "###.##"));
    At(p, 88, FormatPicture(box->fb_hz, "###.##"));
  }
  At(p, 98, "|");
  CommentAt(p, 102, rec.Text(TextField::kComment), 29);
  p.PrintLine();
}

// Both reports: the title screen with the top-of-form question, the pages,
// the closing lines. Returns where control goes next.
Screen PrintReport(Session& s, bool ideal_box) {
  Console& con = s.console;
  DesignState& st = s.state;
  Printer& p = s.printer;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kReportsMenu;
  const int count = file.RecordCount();
  if (ideal_box) st.RecordCount = count;
  con.Clear();
  st.RecordNumber = 0;
  int lines = 0;  // on this page
  s.SetColour(st.PromptColour);
  con.Locate(5, 27);
  con.Print(ideal_box ? "SPKRLIB FILE - IDEAL BOX CALCULATION" : "SPKRLIB FILE - PARAMETER REPORT");
  con.Locate(6, 27);
  con.Print(ideal_box ? "------- ----   ----- --- -----------" : "------- ----   --------- ------");
  s.SetColour(st.ListingColour);
  con.Locate(12, 21);
  con.Print("Set your printer Top-Of-Form & press RETURN.");
  s.SetColour(st.ListingColour + 16);
  con.Locate(13, 21);
  con.Print("          (or enter Q to abort)");
  s.SetColour(st.PromptColour);
  con.Locate(23, 1);
  const std::string answer = con.InputText("", Ask::kQuestion);
  if (answer == "Q" || answer == "q") return Screen::kReportsMenu;

  if (Status status = p.Begin(); !status.ok()) {
    ShowProblem(s, "Nothing was printed: " + status.message());
    return Screen::kReportsMenu;
  }
  const int page_limit = ideal_box ? kIdealBoxLinesPerPage : kParameterLinesPerPage;
  auto heading = [&] {
    if (ideal_box) {
      IdealBoxHeading(p, st.DatabaseFileSpec);
    } else {
      ParameterHeading(p, st.DatabaseFileSpec);
    }
  };
  p.Control(Printer::kCondensedOn);
  p.SetWidth(132);
  heading();
  std::string read_problem;
  for (int r = 1; r <= count; ++r) {
    st.RecordNumber = static_cast<int16_t>(r);
    DriverRecord rec;
    if (Status status = file.Read(r, &rec); !status.ok()) {
      read_problem = status.message();
      break;
    }
    std::optional<IdealBox> box;
    if (ideal_box) {
      const float vas = rec.Number(NumberField::kVasFt3);
      const float qes = rec.Number(NumberField::kQes);
      const float qms = rec.Number(NumberField::kQms);
      const float fs = rec.Number(NumberField::kFs);
      st.VasFt3 = vas;
      st.Fs = fs;
      // A driver known by its Qts alone ends the report here; this record
      // and the ones after it are not printed.
      if (fs == 0 || qes == 0 || qms == 0) break;
      box = ComputeIdealBox(fs, vas, qes, qms);
      if (box) {
        st.Qts = box->qts;
        st.Vb = box->vb_ft3;
        st.IdealF3 = box->f3_hz;
        st.Fb = box->fb_hz;
      }
    }
    // The page break comes after the early end, so that no page is begun
    // that would hold no driver.
    if (lines >= page_limit) {
      lines = 0;
      p.Control(Printer::kFormFeed);
      heading();
    }
    if (ideal_box) {
      IdealBoxLine(p, r, rec, box);
    } else {
      ParameterLine(p, r, rec);
    }
    lines += 1;
  }

  p.PrintLine(" " + std::string(130, '-'));
  p.PrintLine(std::string(40, ' ') + "End of Listing." + std::string(49, ' ') + "TALVEN  ");
  p.Control(Printer::kCondensedOff);
  p.Control(Printer::kFormFeed);
  p.SetWidth(80);
  file.Close();
  Status printed = p.End();
  if (!printed.ok()) {
    ShowProblem(s, "The report did not reach the printer: " + printed.message());
  } else if (!read_problem.empty()) {
    ShowProblem(s, "The report stops early: " + read_problem);
  }
  return Screen::kDatabaseMenu;
}

}  // namespace

Screen ReportsMenu(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  con.Clear();
  s.SetColour(st.PromptColour);
  con.Locate(5, 30);
  con.Print("SPKRLIB UTILITES MENU");
  con.Locate(6, 30);
  con.Print("======= ======== ====");
  s.SetColour(st.ListingColour);
  con.Locate(8, 20);
  con.Print("Choose one...");
  s.SetColour(st.ChoicesColour);
  con.Locate(10, 28);
  con.Print("1 .. PRINT the SPKRLIB parameters.");
  con.Locate(12, 28);
  con.Print("2 .. PRINT the Ideal box sizes from SPKRLIB.");
  con.Locate(14, 28);
  con.Print("3 .. Return to previous menu.");
  s.SetColour(st.ListingColour);
  float choice = 0;
  for (;;) {
    con.Locate(16, 20);
    choice = con.InputNumber("Your choice ... (3)", Ask::kQuestion);
    if (choice == 0) choice = 3;
    if (choice <= 3) break;
    con.RubOutAnswer();
  }
  switch (RoundChoice(choice)) {
    case 3: return Screen::kDatabaseMenu;
    case 2: return PrintReport(s, true);
    default: return PrintReport(s, false);
  }
}

}  // namespace sono
