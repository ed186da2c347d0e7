// The house rules that a build cannot check by itself: which folder may
// include which, and which programs may load the terminal and drawing
// libraries.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/program_run.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// What each folder's sources may include, besides their own folder. The
// tests beside the code (*_test.cc) may also include testing/.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> kAllowed = {
      {"records", {}},
      {"console", {"records"}},
      {"drawing", {"records", "drawing/plugin"}},
      {"drawing/plugin", {"records", "drawing", "printing"}},
      {"printing", {"records", "console", "drawing"}},
      {"app", {"records", "console", "printing"}},
      {"model", {"records"}},
      {"sonomain/session", {"records", "console", "printing", "model"}},
      {"sonomain/design", {"records", "console", "printing", "model", "sonomain/session", "sonomain/driver",
                           "sonomain/outputs"}},
      {"sonomain/driver", {"records", "console", "printing", "model", "sonomain/session", "sonomain/database"}},
      {"sonomain/plots", {"records", "console", "printing", "model", "sonomain/session"}},
      {"sonomain/outputs", {"records", "console", "printing", "model", "sonomain/session", "sonomain/plots"}},
      {"sonomain/database", {"records", "console", "printing", "model", "sonomain/session"}},
      {"sonomain/frame", {"records", "console", "printing", "model", "sonomain/session", "sonomain/design",
                          "sonomain/driver", "sonomain/plots", "sonomain/outputs", "sonomain/database"}},
      {"filtdraw", {"records", "console", "app"}},
      {"dbmerge", {"records", "console", "app"}},
      {"dborder", {"records", "console", "app"}},
      {"sonosim", {"records", "model", "drawing"}},
      {"spkrtool", {"records", "model"}},
      {"sonoweb", {"records", "model"}},
  };
  return kAllowed;
}

TEST(Layering, IncludesRunOnlyDownward) {
  const fs::path top = SONO_SOURCE_DIR;
  int checked = 0;
  for (const auto& [folder, allowed] : Allowed()) {
    for (const auto& entry : fs::directory_iterator(top / folder)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || !(name.ends_with(".cc") || name.ends_with(".h"))) continue;
      const bool test = name.ends_with("_test.cc") || name.starts_with("test_");
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("#include \"")) continue;
        const std::string target = line.substr(10, line.find('"', 10) - 10);
        const std::string target_folder = fs::path(target).parent_path().string();
        ++checked;
        if (target_folder == folder || allowed.count(target_folder)) continue;
        if (test && (target_folder == "testing" || target_folder.starts_with("sonomain/"))) continue;
        ADD_FAILURE() << folder << "/" << name << " includes " << target;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// sonosim and sonoweb make a design only through the model's design request:
// neither calls a step of the design model nor sets a value of a design state.
TEST(Layering, FacesLeaveEveryDesignStepToTheModel) {
  const std::regex kStep(
      R"(\b(ApplyDualDrivers|ApplyIdealAlignment|ComputeIdealAlignment|CompleteQValuesForDesign|CompleteQValues|)"
      R"(ComputeDerivedDriver|CheckIdealAlignment|CheckDriverEntry|CheckDriverValues|CheckBoxValues|CheckDesign|)"
      R"(ScanPlotFigures|LoadDriverRecord|AnalyzeDesign|AnalysisInputFromDesign|ChooseBox|ChooseEnclosure)\s*\()"
      R"(|\bSimulate\s*\(\s*\*?(d|run|design)\b)");
  const std::regex kSetsState(R"(\b(d|run\.d|design\.d)\s*(->|\.)\s*[A-Z]\w*\s*([-+*/]?=[^=]))");
  const fs::path top = SONO_SOURCE_DIR;
  int lines = 0;
  for (const char* folder : {"sonosim", "sonoweb"}) {
    for (const auto& entry : fs::directory_iterator(top / folder)) {
      const std::string name = entry.path().filename().string();
      if (!(name.ends_with(".cc") || name.ends_with(".h")) || name.ends_with("_test.cc")) continue;
      std::ifstream in(entry.path());
      int n = 0;
      for (std::string line; std::getline(in, line);) {
        ++n;
        ++lines;
        if (std::regex_search(line, kStep) || std::regex_search(line, kSetsState)) {
          ADD_FAILURE() << folder << "/" << name << ":" << n << ": " << line;
        }
      }
    }
  }
  EXPECT_GT(lines, 1000);
  // The patterns find what they are meant to.
  EXPECT_TRUE(std::regex_search("  ApplyDualDrivers(*d);", kStep));
  EXPECT_TRUE(std::regex_search("    Simulate(run.d);", kStep));
  EXPECT_TRUE(std::regex_search("  d->DualWiring = 1;", kSetsState));
  EXPECT_FALSE(std::regex_search("  if (d.DualWiring == 1) return;", kSetsState));
  EXPECT_FALSE(std::regex_search("ApiResponse Simulate(const std::string& database)", kStep));
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(Layering, ProgramsLinkOnlyWhatTheyUse) {
  const struct {
    const char* program;
    const char* library;
    bool linked;
  } kCases[] = {
      {"sonomain", "libncursesw", true}, {"sonomain", "libcairo", false},
      {"sonosim", "libncursesw", false}, {"sonosim", "libcairo", false},
      {"spkrtool", "libncursesw", false}, {"spkrtool", "libcairo", false},
      {"dbmerge", "libcairo", false},   {"dborder", "libcairo", false},
      {"filtdraw", "libcairo", false},
  };
  for (const auto& c : kCases) {
    const std::string libs = Shell("ldd '" + ProgramPath(c.program) + "' 2>&1");
    ASSERT_NE(std::string::npos, libs.find("libc.so")) << c.program << ": " << libs;
    EXPECT_EQ(c.linked, libs.find(c.library) != std::string::npos) << c.program << " and " << c.library;
  }
}

TEST(Layering, CairoIsLoadedOnlyToPrintPdf) {
  ScratchDir dir;
  WriteFileBytes(dir.File("SPKRLIB"), ReadFileBytes(SONO_STARTER_DATABASE));
  // The loader names every library it loads, dlopen()ed ones too.
  auto loaded = [&](const std::string& options, const std::string& answers) {
    return Shell("cd '" + dir.path() + "' && printf '" + answers + "' | LD_DEBUG=libs '" + ProgramPath("sonomain") +
                 "' --plain " + options + " 2>&1 >/dev/null");
  };
  EXPECT_EQ(std::string::npos, loaded("", "\\n").find("libcairo"));
  // A database report printed to a PDF file: title, database menu, reports,
  // parameter report, RETURN at top of form.
  const std::string pdf = loaded("--printer=out.pdf", "\\n1\\n5\\n1\\n\\n");
  EXPECT_NE(std::string::npos, pdf.find("libcairo")) << pdf.substr(0, 2000);
}

TEST(Layering, SonosimLoadsCairoOnlyToPlot) {
  ScratchDir dir;
  auto loaded = [&](const std::string& options) {
    return Shell("cd '" + dir.path() + "' && LD_DEBUG=libs '" + ProgramPath("sonosim") +
                 "' --fs 30 --qts 0.4 --vas-ft3 3 --xmax-in 0.2 " + options + " 2>&1 >/dev/null");
  };
  EXPECT_EQ(std::string::npos, loaded("--curves").find("libcairo"));
  EXPECT_NE(std::string::npos, loaded("--plot p.png").find("libcairo"));
}

}  // namespace
}  // namespace sono
