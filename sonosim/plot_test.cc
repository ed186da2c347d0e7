// --plot through the built program: the SVG read back for its curves, legend
// and axes, the PNG by its pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace sono {
namespace {

int RunIn(const TempDir& dir, const std::string& args, std::string* err) {
  const std::string command = "cd " + dir.path() + " && " + std::string(SONO_BIN_DIR) + "/sonosim " + args +
                              " >" + dir.File("out") + " 2>" + dir.File("err");
  const int status = std::system(command.c_str());
  *err = ReadBytes(dir.File("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kDriver = "--fs 30 --qes 0.44 --qms 4.4 --vas-ft3 3 --xmax-in 0.2 ";
const std::string kThreeDesigns = kDriver + "--design order=4,vb=3,fb=30,label=Vented --design order=2,vb=1,"
                                            "label='Closed <1 ft^3>' --design order=5,vb=2,fb=35,eq-frequency=25 ";

std::vector<std::string> Texts(const std::string& svg) {
  std::vector<std::string> texts;
  const std::regex text("<text[^>]*>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

size_t CountOf(const std::vector<std::string>& texts, const std::string& what) {
  size_t n = 0;
  for (const std::string& t : texts) n += t == what;
  return n;
}

// The stroke colour of every curve (the only lines 2 units wide).
std::vector<std::string> CurveColours(const std::string& svg) {
  std::vector<std::string> colours;
  const std::regex path("<path [^>]*stroke-width:2;[^>]*stroke:(rgb\\([^)]*\\))");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    colours.push_back((*it)[1]);
  }
  return colours;
}

TEST(Plot, SvgHasACurvePerDesignAndPanelTheLegendAndTheAxes) {
  TempDir dir{"sonosim"};
  std::string err;
  ASSERT_EQ(0, RunIn(dir, kThreeDesigns + "--per-octave 24 --from 10 --to 1000 --plot p.svg "
                                          "--plot-curves response,impedance",
                     &err))
      << err;
  const std::string svg = ReadBytes(dir.File("p.svg"));
  ASSERT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  const std::vector<std::string> colours = CurveColours(svg);
  ASSERT_EQ(6u, colours.size());  // three designs in two panels
  EXPECT_EQ(3u, std::set<std::string>(colours.begin(), colours.end()).size());
  EXPECT_EQ(colours[0], colours[3]);  // a design has its colour in every panel
  const std::vector<std::string> texts = Texts(svg);
  for (const char* label : {"Vented", "Closed &lt;1 ft^3&gt;", "order=5 vb=2 fb=35 eq-frequency=25"}) {
    EXPECT_EQ(1u, CountOf(texts, label)) << label;
  }
  EXPECT_EQ(1u, CountOf(texts, "Response (dB)"));
  EXPECT_EQ(1u, CountOf(texts, "Impedance (ohm)"));
  EXPECT_EQ(1u, CountOf(texts, "ohm"));
  EXPECT_EQ(2u, CountOf(texts, "Frequency (Hz)"));
  // The frequency axis from 10 Hz to 1 kHz by decades, in both panels.
  // The title, three labels, then the first panel's decades.
  ASSERT_GT(texts.size(), 7u);
  EXPECT_EQ((std::vector<std::string>{"10", "100", "1k"}), std::vector<std::string>(texts.begin() + 4, texts.begin() + 7));
  for (const char* tick : {"100", "1k"}) EXPECT_EQ(2u, CountOf(texts, tick)) << tick;
  EXPECT_EQ(0u, CountOf(texts, "10k"));
  // The impedance axis, between the panel's last frequency and its title:
  // in tens of ohms up to the first above the closed box's peak of
  // Re (1 + Qms / Qes) = 60.5 ohms.
  const auto title = std::find(texts.begin(), texts.end(), "Impedance (ohm)");
  ASSERT_NE(texts.end(), title);
  const std::vector<std::string> axis(title - 8, title);
  EXPECT_EQ((std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70"}), axis);
  EXPECT_EQ("1k", *(title - 9));
}

TEST(Plot, SweepStepsAreNamedAndFewDecadesGetMoreTicks) {
  TempDir dir{"sonosim"};
  std::string err;
  ASSERT_EQ(0, RunIn(dir, kDriver + "--sweep-vb 2:3:0.5 --fb 30 --input-power 5 --vent-diameter-in 3 "
                                    "--frequencies 20:80:0.5 --plot s.svg --plot-curves excursion,velocity,spl",
                     &err))
      << err;
  const std::string svg = ReadBytes(dir.File("s.svg"));
  EXPECT_EQ(9u, CurveColours(svg).size());
  const std::vector<std::string> texts = Texts(svg);
  // Each step with its unit, the values to the decimals of the range.
  for (const char* label : {"Vb 2.0 ft^3", "Vb 2.5 ft^3", "Vb 3.0 ft^3"}) EXPECT_EQ(1u, CountOf(texts, label)) << label;
  for (const char* tick : {"20", "50"}) EXPECT_EQ(3u, CountOf(texts, tick)) << tick;
  EXPECT_EQ(1u, CountOf(texts, "Cone excursion at 5 W (mm, one-way peak)"));
  EXPECT_EQ(1u, CountOf(texts, "Vent air speed at 5 W (m/s, peak)"));
  EXPECT_EQ(1u, CountOf(texts, "m/s"));
}

struct Image {
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
  image.width = png.width;
  image.height = png.height;
  return image;
}

TEST(Plot, PngIs1200By800WithEveryDesignsColour) {
  TempDir dir{"sonosim"};
  std::string err;
  ASSERT_EQ(0, RunIn(dir, kThreeDesigns + "--plot p.png", &err)) << err;
  const Image image = ReadPng(dir.File("p.png"));
  ASSERT_EQ(1200u, image.width);
  ASSERT_EQ(800u, image.height);
  // The first three colours of the legend: blue, red, green.
  const unsigned char kColours[3][3] = {{31, 120, 181}, {214, 38, 41}, {43, 161, 43}};
  for (const auto& c : kColours) {
    size_t pixels = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
      pixels += std::abs(image.rgb[i] - c[0]) < 3 && std::abs(image.rgb[i + 1] - c[1]) < 3 &&
                std::abs(image.rgb[i + 2] - c[2]) < 3;
    }
    EXPECT_GT(pixels, 1000u) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
  // A fourth design's colour (orange) is nowhere.
  size_t orange = 0;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) orange += image.rgb[i] == 255 && image.rgb[i + 1] == 128;
  EXPECT_EQ(0u, orange);
  // Eight panels take more rows.
  ASSERT_EQ(0, RunIn(dir, kDriver + "--input-power 1 --vent-diameter-in 3 --plot all.pdf --plot-curves "
                                    "response,phase,group-delay,impedance,spl,max-spl,excursion,velocity",
                     &err))
      << err;
  EXPECT_TRUE(ReadBytes(dir.File("all.pdf")).starts_with("%PDF-"));
}

// A passive radiator's excursion beside its cone's and a 6th-order
// bandpass's rear vent beside its front one: dashed in the design's colour,
// named in the panel's key, the radiator's Xmax a line at its value.
const std::string kSecondCurves =
    kDriver + "--input-power 10 --vent-diameter-in 3 --design order=4,vb=3,fb=30,label=vented "
              "--design box=passive-radiator,vb=3,pr-fs=25,pr-qms=6,pr-vas-l=30,pr-sd-cm2=200,pr-xmax-mm=10,"
              "pr-fb=27,label=PR --design box=bandpass6,vr=1,vf=1,fr=40,ff=80,label=BP6 "
              "--plot-curves excursion,velocity ";

// Rows of the image where a dashed limit line runs: at least `pixels` of
// its grey in the row.
size_t LimitRows(const Image& image, size_t pixels) {
  size_t rows = 0;
  for (png_uint_32 y = 0; y < image.height; ++y) {
    size_t grey = 0;
    for (png_uint_32 x = 0; x < image.width; ++x) {
      const unsigned char* p = &image.rgb[(y * image.width + x) * 3];
      grey += std::abs(p[0] - 69) < 3 && std::abs(p[1] - 69) < 3 && std::abs(p[2] - 69) < 3;
    }
    rows += grey >= pixels;
  }
  return rows;
}

TEST(Plot, RadiatorAndRearVentAreDashedBesideTheirDesignsWithTheRadiatorsXmax) {
  TempDir dir{"sonosim"};
  std::string err;
  ASSERT_EQ(0, RunIn(dir, kSecondCurves + "--plot p.svg", &err)) << err;
  const std::string svg = ReadBytes(dir.File("p.svg"));
  // The dashed curves (more than a key's one stroke): the radiator's in the
  // second design's red, the rear vent's in the third's green.
  std::vector<std::string> dashed;
  const std::regex curve("<path [^>]*stroke-width:2;[^>]*stroke:(rgb\\([^)]*\\))[^>]*stroke-dasharray[^>]* d=\"M [^\"]* L "
                         "[^\"]* L ");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), curve); it != std::sregex_iterator(); ++it) {
    dashed.push_back((*it)[1]);
  }
  EXPECT_EQ((std::vector<std::string>{"rgb(84%,15%,16%)", "rgb(17%,63%,17%)"}), dashed);
  // With each design's own curves (vented and BP6 in both panels, PR in one)
  // and the keys' two strokes.
  EXPECT_EQ(5u + 2 + 2, CurveColours(svg).size());
  const std::vector<std::string> texts = Texts(svg);
  for (const char* key : {"PR (radiator)", "BP6 (rear vent)", "radiator Xmax 10 mm"}) {
    EXPECT_EQ(1u, CountOf(texts, key)) << key;
  }
  for (const char* key : {"vented (radiator)", "vented (rear vent)", "PR (rear vent)", "BP6 (radiator)"}) {
    EXPECT_EQ(0u, CountOf(texts, key)) << key;
  }
  // The Xmax line lies on the excursion axis's 10 mm, whose label's baseline
  // is 4 below its grid line.
  std::smatch line, tick;
  ASSERT_TRUE(std::regex_search(svg, line, std::regex("stroke:rgb\\(27%,27%,27%\\)[^>]*stroke-dasharray[^>]* d=\"M "
                                                      "[0-9.]+ ([0-9.]+) L ")));
  ASSERT_TRUE(std::regex_search(svg, tick, std::regex("<text x=\"[0-9.]+\" y=\"([0-9.]+)\" font-size=\"12\" "
                                                      "text-anchor=\"end\">10</text>")));
  EXPECT_NEAR(std::stod(tick[1]) - 4, std::stod(line[1]), 1.0);

  // The PNG has the one line across its panel; a vented box alone has none.
  ASSERT_EQ(0, RunIn(dir, kSecondCurves + "--plot p.png", &err)) << err;
  EXPECT_EQ(1u, LimitRows(ReadPng(dir.File("p.png")), 400));
  ASSERT_EQ(0, RunIn(dir, kDriver + "--input-power 10 --vb 3 --fb 30 --plot-curves excursion --plot v.png", &err))
      << err;
  EXPECT_EQ(0u, LimitRows(ReadPng(dir.File("v.png")), 400));
}

TEST(Plot, ErrorsAreOneLineAndLeaveNoFile) {
  TempDir dir{"sonosim"};
  std::string err;
  EXPECT_EQ(2, RunIn(dir, kDriver + "--plot nowhere/p.png", &err));
  EXPECT_TRUE(err.starts_with("sonosim: cannot write the plot nowhere/p.png: ")) << err;
  EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n'));
  EXPECT_EQ("", ReadBytes(dir.File("out")));
  EXPECT_EQ(2, RunIn(dir, kDriver + "--sweep-vb 1:3:0.1 --plot p.png", &err));
  EXPECT_EQ("sonosim: --plot draws at most 16 sweep steps; this sweep has 21\n", err);
  EXPECT_FALSE(std::filesystem::exists(dir.File("p.png")));
}

// What stdout holds does not depend on --plot: the same bytes with and
// without it, for one design, a sweep, CSV and JSON.
TEST(Plot, StandardOutputIsTheSameWithOrWithoutThePlot) {
  const std::string kCases[] = {
      kDriver + "--vb 3 --fb 30",
      kDriver + "--vb 3 --fb 30 --json",
      kDriver + "--sweep-vb 2:3:0.5 --fb 30",
      kDriver + "--sweep-vb 2:3:0.5 --fb 30 --json",
      kDriver + "--vb 3 --fb 30 --curves",
  };
  for (const std::string& args : kCases) {
    TempDir dir{"sonosim"};
    std::string err;
    ASSERT_EQ(0, RunIn(dir, args, &err)) << args << ": " << err;
    const std::string without = ReadBytes(dir.File("out"));
    ASSERT_EQ(0, RunIn(dir, args + " --plot p.svg", &err)) << args << ": " << err;
    EXPECT_EQ(without, ReadBytes(dir.File("out"))) << args;
    EXPECT_TRUE(std::filesystem::exists(dir.File("p.svg"))) << args;
  }
}

// The title names a database driver by maker and model as they read, with
// the values to two decimals.
TEST(Plot, TitleNamesTheRecordsDriverWithRoundedValues) {
  TempDir dir{"sonosim"};
  std::string err;
  const std::string starter = std::string(SONO_BIN_DIR) + "/../SPKRLIB";
  ASSERT_EQ(0, RunIn(dir, "--database " + starter + " --record 297 --order 4 --plot t.svg", &err)) << err;
  const std::vector<std::string> texts = Texts(ReadBytes(dir.File("t.svg")));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("B&amp;C Speakers 5FG44-8: Fs 63 Hz, Qts 0.29, Vas 0.22 ft^3", texts.front());
  TempDir typed_dir{"sonosim"};
  ASSERT_EQ(0, RunIn(typed_dir, kDriver + "--vb 3 --fb 30 --plot t.svg", &err)) << err;
  EXPECT_EQ("Fs 30 Hz, Qts 0.4, Vas 3 ft^3", Texts(ReadBytes(typed_dir.File("t.svg"))).front());
}

}  // namespace
}  // namespace sono
