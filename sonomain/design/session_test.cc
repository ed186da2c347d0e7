// The simulation screen, the design loop in process, and a whole session of
// the built program through its plain stream.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/simulation.h"
#include "sonomain/design/design_screens.h"
#include "sonomain/session/test_session.h"
#include "testing/test_support.h"

namespace sono {
namespace {

std::string Pad(int n) { return std::string(n, ' '); }

TEST(SimulationScreen, ProgressLineThenTheOutputMenu) {
  TestSession t;
  DesignState& d = t.state;
  WorkedDriver(d);
  d.SystemOrder = 5;
  d.Vb = 3;
  d.Fb = 30;
  d.EqDamping = 0.52f;
  d.EqFrequency = 25;
  EXPECT_EQ(Screen::kOutputMenu, SimulationScreen(t.session));
  const Console& con = t.console;
  EXPECT_EQ(Pad(9) + "Please wait ..." + Pad(5) + "Calculating data for the frequency of  200  Hz.", con.Row(23));
  EXPECT_EQ(30, con.At(23, 10).fg);  // yellow, blinking
  EXPECT_EQ(10, con.At(23, 30).fg);
  EXPECT_EQ(10000, d.EqDamping);
  EXPECT_EQ(200, d.FrequencyHz[200]);
  EXPECT_GT(d.PeakVentFlow, 0);
}

TEST(SimulationScreen, EmptyBoxIsRefusedAndTheChangeMenuCorrectsIt) {
  TestSession t({"2", "2", "30",  // change the box: 2 ft^3 at 30 Hz
                 "", "5", "",     // output menu, change menu, new driver
                 "",              // vent lengths
                 "5"});           // opening menu: quit
  DesignState& d = t.state;
  WorkedDriver(d);
  d.OpeningChoice = 2;
  d.SystemOrder = 4;
  d.Vb = 0;
  d.Fb = 30;
  EXPECT_EQ(Screen::kChangeMenu, SimulationScreen(t.session));
  for (int f = 0; f <= 200; ++f) ASSERT_EQ(0, d.MaxSplDb[f]);
  EXPECT_EQ("Cannot simulate: the box volume Vb must be above 0 (it is 0).", t.console.Row(1));
  EXPECT_EQ("Choose 2 or 3 to enter the box values again.", t.console.Row(2));
  RunFrom(t.session, Screen::kChangeMenu);
  EXPECT_EQ(0u, t.console.remaining());
  EXPECT_EQ(2, d.Vb);
  EXPECT_GT(d.MaxSplDb[100], 100);
  const std::vector<std::string> prompts = t.console.PromptTexts();
  EXPECT_EQ("    Press RETURN to continue.                    TALVEN", prompts[6]);
  // After the vent lengths: the opening choices without title and table.
  const ScreenImage& last = t.console.prompts().back();
  EXPECT_EQ("", last.Row(1));
  EXPECT_EQ("            ENTER (1) For AUTOMATIC Parameter Entry.", last.Row(2));
  EXPECT_EQ(std::string::npos, last.Text().find("S O N O B U I L D E R"));
}

// The vent lengths lead back to the opening choices without a reset: a
// database driver is still loaded, so choice 2 designs with it again and no
// driver value is asked.
TEST(SimulationScreen, DatabaseDriverStaysLoadedAfterTheVentLengths) {
  TestSession t({"", "5", "",  // output menu, change menu, new driver
                 "",           // vent lengths
                 "2"});        // opening menu: the same driver again
  DesignState& d = t.state;
  WorkedDriver(d);
  d.DriverFromDatabase = 1;
  d.DriverMaker = "ACME";
  d.DriverModel = "W10";
  d.OpeningChoice = 1;
  d.SystemOrder = 4;
  d.Vb = 3;
  d.Fb = 30;
  // The script ends at the first prompt after the opening menu.
  EXPECT_THROW(RunFrom(t.session, Screen::kSimulation), InputClosed);
  EXPECT_EQ(1, d.DriverFromDatabase);
  EXPECT_EQ("ACME", d.DriverMaker);
  EXPECT_EQ(2, d.OpeningChoice);
  const std::vector<std::string> prompts = t.console.PromptTexts();
  ASSERT_EQ(6u, prompts.size());
  EXPECT_EQ("            Your choice...  (1)", prompts[4]);
  // Straight from the ideal alignment to the order: no driver prompt.
  EXPECT_EQ("Enter System Order =>", prompts[5]);
  EXPECT_NE(std::string::npos, t.console.prompts()[5].Text().find("Ideal vented volume is"));
}

// The built program, in a temporary folder, answers from a file.
class ProgramRun : public ::testing::Test {
 protected:

  int Run(const std::vector<std::string>& answers, const std::string& options = "") {
    std::ofstream in(dir_ + "/answers");
    for (const std::string& a : answers) in << a << "\n";
    in.close();
    const std::string command = "cd '" + dir_ + "' && '" SONO_BIN_DIR "/sonomain' --plain " + options + " <answers >out 2>err";
    const int status = std::system(command.c_str());
    out_ = Read(dir_ + "/out");
    err_ = Read(dir_ + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // `text` appears, and after the previous expected text.
  void ExpectNext(const std::string& text) {
    size_t at = out_.find(text, pos_);
    EXPECT_NE(std::string::npos, at) << "missing after offset " << pos_ << ": " << text;
    if (at != std::string::npos) pos_ = at + text.size();
  }

  TempDir temp_{"sonomain-session"};
  const std::string dir_ = temp_.path();
  std::string out_, err_;
  size_t pos_ = 0;
};

TEST_F(ProgramRun, WholeSessionTitleToQuit) {
  const int status = Run(WorkedSessionAnswers());
  EXPECT_EQ(0, status) << err_;
  EXPECT_EQ("", err_);
  ExpectNext("   ////////////////////// S O N O B U I L D E R (tm.) //////////////////////");
  ExpectNext("Press RETURN to begin");
  ExpectNext("                    S O N O B U I L D E R  v 2.32b   (TALVEN)");
  ExpectNext("            Your choice...  (1) 2");
  ExpectNext(" Driver Q TOTAL                 ? -0.4");
  ExpectNext("Qts must be above 0.");
  ExpectNext(" Driver Q TOTAL                 ? 0.4");
  ExpectNext("Ideal vented volume is  3.2  Ft^3.");
  ExpectNext("If the Vent frequency is 28.7 Hz.");
  ExpectNext("EBP IS  68 , which suggests a 4th order system.");
  ExpectNext("Enter System Order =>4");
  ExpectNext("BOX VENT FREQUENCY (Hz.) ? 30");
  ExpectNext("Please wait ...");
  ExpectNext("Calculating data for the frequency of  200  Hz.");
  ExpectNext("   Choose the type of OUTPUT that you want...");
  ExpectNext("             Your choice... 8");
  ExpectNext("   Choose the type of OUTPUT that you want...");
  ExpectNext("   Choose the type of CHANGE for the next simulation.");
  ExpectNext("             Your choice... 1\n             Your choice... 3");
  ExpectNext("EQ Center Frequency (Hz.) ? 25");
  ExpectNext("             Your choice... 7.4");
  ExpectNext("            (1)  Change EQUALIZER Frequency or D.");
  ExpectNext("NEW DRIVER (1=YES, 2=NO, 3= Goto OUTPUT menu above.) (2)? 3");
  ExpectNext("   Choose the type of OUTPUT that you want...");
  ExpectNext("NEW DRIVER (1=YES, 2=NO, 3= Goto OUTPUT menu above.) (2)? ");
  ExpectNext("BOX VOLUME=  3  Ft^3   BOX FREQUENCY=  30 Hz.");
  ExpectNext("ORDER :  5");
  ExpectNext("EQUALIZER FREQ. =  25  Hz.   D=  10000");
  ExpectNext("DIAMETER         LENGTH       MACH            DUAL VENTS     MACH");
  ExpectNext("    Press RETURN to continue.                    TALVEN");
  ExpectNext("            ENTER (1) For AUTOMATIC Parameter Entry.");
  ExpectNext("   i.e. a:\\directory\\         => ");
  ExpectNext("(3) Change default SPKRLIB disk drive. ()");
  ExpectNext("            Your choice...  (1) 4.6");
  // The opening choices after the vent lengths came without the title.
  const size_t vent = out_.find("TALVEN \n");
  const size_t location = out_.find("i.e. a:");
  ASSERT_NE(std::string::npos, vent);
  EXPECT_EQ(std::string::npos, out_.substr(vent, location - vent).find("S O N O B U I L D E R"));
  EXPECT_EQ(std::string::npos, out_.find("NaN"));
}

TEST_F(ProgramRun, ClosedBoxEndsAtTheNewDriverQuestion) {
  const int status = Run({"", "2", "30", "0.4", "3", "0", "0", "", "8", "", "",  // Qes from Qts; Xmax 8 mm
                          "2", "", "5", ""},
                         "--results-csv results.csv");
  EXPECT_EQ(0, status) << err_;
  ExpectNext("Qms was assumed to be 4.0, thus Qes is calculated from Qts as  0.4444445");
  ExpectNext("EBP IS  67 , which suggests a 4th order system.");
  ExpectNext("Enter System Order =>2");
  ExpectNext("Calculating data for the frequency of  200  Hz.");
  ExpectNext("NEW DRIVER (1=YES, 2=NO, 3= Goto OUTPUT menu above.) (2)? ");
  EXPECT_EQ(std::string::npos, out_.find("DIAMETER", pos_));
  // The results file: a header and the 191 frequencies of the run.
  const std::string csv = Read(dir_ + "/results.csv");
  EXPECT_EQ(0u, csv.find("frequency_hz,response_db,max_spl_db,max_power_w,vent_flow\n10,"));
  EXPECT_EQ(192, std::count(csv.begin(), csv.end(), '\n'));
  EXPECT_NE(std::string::npos, csv.find("\n200,"));
}

}  // namespace
}  // namespace sono
