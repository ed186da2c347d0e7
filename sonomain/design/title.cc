// The three screens outside the design loop: the title, the colour options
// and the temporary command shell.
#include <functional>
#include <string>

#include "records/number_format.h"
#include "sonomain/design/design_screens.h"

namespace sono {

namespace {

// 76 columns: three blanks, then the frame of slashes.
constexpr const char* kBanner[] = {
    "   ////////////////////// S O N O B U I L D E R (tm.) //////////////////////",
    "   //                                                                     //",
    "   //        SONOBUILDER is a Computer Aided Design (CAD) program         //",
    "   //        for simulation and design of loudspeaker systems.            //",
    "   //                                                                     //",
    "   //        It needs the Thiele/Small parameters of your woofer, and     //",
    "   //        the operator should have a fair knowledge of loudspeaker     //",
    "   //        design and theory.                                           //",
    "   //                                                                     //",
    "   //        Version 2.32b                                   (TALVEN)     //",
    "   /////////////////////////////////////////////////////////////////////////",
};

constexpr int kQuestionColumn = 20;

// Asks at a fixed place until `accept` holds. The line is blanked before a
// repeat so that a longer wrong answer does not show through.
float AskColourAt(Console& con, int row, const char* prompt, float default_colour,
                  const std::function<bool(float)>& accept) {
  for (;;) {
    con.Locate(row, kQuestionColumn);
    float v = con.InputNumber(prompt, Ask::kQuestion);
    if (v == 0) v = default_colour;
    if (accept(v)) return v;
    con.Locate(row, kQuestionColumn);
    con.Print(std::string(Console::kCols - kQuestionColumn + 1, ' '));
  }
}

// A foreground must be a visible, steady colour: 1 to 15 once rounded
// (0 would be black, 16 and up blink).
bool IsForeground(float v) { return v <= 15 && RoundChoice(v) >= 1; }
bool IsBackground(float v) { return v >= 0 && v <= 7; }

}  // namespace

void ShowTitleScreen(Session& s) {
  Console& con = s.console;
  con.SelectTextScreen();
  con.SetColours(14, 1);
  con.Clear();
  for (const char* line : kBanner) con.PrintLine(line);
  con.Pause(2000);
  con.SetColours(30, 1);
  con.Locate(23, 29);
  con.Print(" Press RETURN to begin ");
  con.InputLine("");
}

Screen ColourOptions(Session& s) {
  Console& con = s.console;
  DesignState& d = s.state;
  con.SetColours(7, 1);
  con.Clear();
  con.Locate(1, 35);
  con.Print("SONOBUILDER COLOR OPTIONS");
  for (int n = 0; n <= 7; ++n) {
    // Colour 1 cannot be seen on blue: its row is written over in the colour
    // of the previous round, and last in colour 14.
    con.Locate(5, 2);
    con.Print("1");
    con.Locate(5, 5);
    con.Print("IS BLUE.");
    con.Locate(n + 4, 1);
    con.SetForeground(n);
    con.PrintNumber(n);
    con.Locate(n + 4, 5);
    con.Print("IS IN THIS COLOR.");
    con.Locate(n + 4, 30);
    con.SetForeground(n + 8);
    con.PrintNumber(n + 8);
    con.Locate(n + 4, 36);
    con.Print("IS IN THIS COLOR.");
  }
  d.PromptColour = AskColourAt(con, 15, "ENTER THE PROMPT COLOR NUMBER (1-15) ", 10, IsForeground);
  d.ChoicesColour = AskColourAt(con, 16, "ENTER THE CHOICES COLOR NUMBER (1-15) ", 14, IsForeground);
  d.ListingColour = AskColourAt(con, 17, "ENTER THE LISTING COLOR NUMBER (1-15) ", 3, IsForeground);
  // A background equal to one of the text colours would hide that text.
  auto readable_background = [&d](float v) {
    if (!IsBackground(v)) return false;
    long bg = RoundChoice(v);
    return bg != RoundChoice(d.PromptColour) && bg != RoundChoice(d.ChoicesColour) &&
           bg != RoundChoice(d.ListingColour);
  };
  d.BackgroundColour = AskColourAt(con, 18, "ENTER THE BACKGROUND COLOR NUMBER (0-7) ", 0, readable_background);
  d.BorderColour = AskColourAt(con, 19, "ENTER THE BORDER COLOR NUMBER (0-7) ", 0, IsBackground);
  return Screen::kStartNewDesign;
}

Screen CommandShellScreen(Session& s) {
  Console& con = s.console;
  con.SetColours(28, 1);
  con.Clear();
  con.Print("WARNING: ");
  con.SetColours(14, 0);
  con.PrintLine("DO NOT EXECUTE ANY PROGRAM THAT IS MEMORY RESIDENT.");
  con.PrintLine();
  con.PrintLine("             Type EXIT to return to SONOBUILDER.");
  con.SetColours(7, 0);
  con.Pause(7000);
  con.Clear();
  Status status = s.shell.Run(con);
  con.SelectTextScreen();
  con.Clear();
  if (!status.ok()) {
    // The opening screen clears at once: hold the message until RETURN.
    con.Notice(status.message());
    con.InputLine("Press RETURN to continue. ");
  }
  return Screen::kStartNewDesign;
}

}  // namespace sono
