// The listing: one line per record, pages of 22 lines, and a record number
// typed at any page prompt loads that driver at once.
#include "records/number_format.h"
#include "sonomain/database/database_io.h"
#include "sonomain/database/database_screens.h"

namespace sono {

namespace {

constexpr int kLinesPerPage = 22;

// A record number typed at a listing prompt: the record display takes it
// from there (999 leaves for the menu, 0 loads record 1).
Screen Chosen(DesignState& st) {
  st.RecordNumber = ToRecordNumber(st.ListedChoice);
  return Screen::kRecordDisplay;
}

}  // namespace

Screen Listing(Session& s) {
  Console& con = s.console;
  DesignState& st = s.state;
  RecordFile file;
  if (!OpenDatabase(s, &file)) return Screen::kDatabaseMenu;
  con.Clear();
  st.RecordNumber = 0;
  int lines = 0;  // on this page

  s.SetColour(st.PromptColour);
  con.Print(" SPKRLIB File Listing:  You may choose the driver ");
  s.SetColour(st.PromptColour + 16);
  con.Print("now");
  s.SetColour(st.PromptColour);
  con.PrintLine(" by record number.");

  const int count = file.RecordCount();
  for (int r = 1; r <= count; ++r) {
    st.RecordNumber = static_cast<int16_t>(r);
    DriverRecord record;
    if (Status status = file.Read(r, &record); !status.ok()) {
      ShowProblem(s, status.message());
      return Screen::kDatabaseMenu;
    }
    if (lines >= kLinesPerPage) {
      s.SetColour(st.PromptColour);
      // Words in place of a number list the drivers that hold them and ask
      // again.
      for (;;) {
        const Console::NumberOrWords answer =
            con.InputNumberOrWords("Press RETURN for more (or # of driver)...", Ask::kNoQuestion);
        if (answer.number) {
          st.ListedChoice = *answer.number;
          break;
        }
        ShowMatches(s, file, answer.words);
      }
      lines = 0;
      con.Clear();
      s.SetColour(st.PromptColour);
    }
    if (st.ListedChoice > 0) return Chosen(st);
    s.SetColour(st.ListingColour);
    con.PrintLine(ListingLine(r, record));
    lines += 1;
  }
  if (count == 0) {
    s.SetColour(st.ListingColour);
    con.PrintLine("There are no drivers in " + file.path() + " yet.");
  }

  s.SetColour(st.PromptColour);
  for (;;) {
    const Console::NumberOrWords answer = con.InputNumberOrWords("Press return to continue.", Ask::kNoQuestion);
    if (answer.number) {
      st.ListedChoice = *answer.number;
      break;
    }
    ShowMatches(s, file, answer.words);
  }
  if (st.ListedChoice > 0) return Chosen(st);
  return Screen::kDatabaseMenu;
}

}  // namespace sono
