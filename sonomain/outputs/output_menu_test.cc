// Every output of the output menu, reached through the real menu and the
// screen loop, comes back to the menu.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/simulation.h"
#include "sonomain/session/screen.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

TEST(OutputMenu, EveryOutputReturnsToTheMenu) {
  TestSession t({"1", "",                 // Bode plot
                 "2", "",                 // excursion-limit plot
                 "3", "", "", "", "",     // table on the screen
                 "4", "", "", "", "",     // table on the printer
                 "5", ""});               // worksheet
  DesignState& d = t.state;
  d.OpeningChoice = 1;  // a driver from the database: the worksheet is offered
  WorkedVentedDesign(d);
  d.DriverCount = 1;
  Simulate(d);

  // The script ends at the menu's seventh prompt.
  EXPECT_THROW(RunFrom(t.session, Screen::kOutputMenu), InputClosed);
  const std::vector<std::string> p = t.console.PromptTexts();
  ASSERT_EQ(17u, p.size());
  const std::string menu = "             Your choice...";
  for (size_t i : {0u, 2u, 4u, 9u, 14u, 16u}) EXPECT_EQ(menu, p[i]) << i;
  EXPECT_EQ("( Bode Plot )             Press RETURN to continue.               TALVEN", p[1]);
  EXPECT_EQ(0u, p[3].find("(  SPL &   POWER vs. FREQ.)"));
  EXPECT_EQ("Press RETURN to continue ...", p[8]);
  EXPECT_EQ("                      (or enter Q now to Abort)", p[13]);
  EXPECT_EQ("     Set the printer Top-Of-Form, and then press RETURN.", p[15]);
  EXPECT_FALSE(t.console.graphics_mode()) << "the menu is back on the text screen";
  EXPECT_EQ(2, t.printer.printouts());
}

}  // namespace
}  // namespace sono
