#include "records/curve_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/test_support.h"

namespace sono {
namespace {

struct Shape {
  const char* name;
  const char* text;
};

// The same three points in the shapes that programs write them.
TEST(CurveFile, ReadsTheShapesProgramsWrite) {
  const Shape kShapes[] = {
      {"header block, blanks", "* Impedance measured 2024-05-01\n* Freq(Hz) Z(ohm) Phase(deg)\n"
                               "10.0 6.5 12.25\n20 25.5 -3\n 40.5  7.125  -30.5 \n"},
      {"no header, tabs, CR LF", "10\t6.5\t12.25\r\n20\t25.5\t-3\r\n40.5\t7.125\t-30.5\r\n"},
      {"commas, leading plus", "10,+6.5,+12.25\n20,25.5,-3\n40.5,7.125,-30.5\n"},
      {"blank lines, text header", "\xEF\xBB\xBF" "Freq Mag Phase\n\n10 6.5 12.25\n\n20 25.5 -3.0e0\n40.5 7.125 -30.5\n\n"},
      {"repeated last point", "10 6.5 12.25\n20 25.5 -3\n40.5 7.125 -30.5\n40.5 7.125 -30.5\n"},
      {"exponents, semicolons", "1e1;6.5;12.25\n2E+1;2.55e1;-3\n4.05e1;7.125;-3.05e1\n"},
  };
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    Curve c;
    const Status s = ParseCurve(shape.text, CurveKind::kImpedance, &c);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_EQ(3u, c.points.size());
    EXPECT_FALSE(c.group_delay);
    const CurvePoint kWant[] = {{10, 6.5, 12.25}, {20, 25.5, -3}, {40.5, 7.125, -30.5}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(kWant[i].hz, c.points[i].hz);
      EXPECT_EQ(kWant[i].magnitude, c.points[i].magnitude);
      EXPECT_EQ(kWant[i].third, c.points[i].third);
    }
  }
}

TEST(CurveFile, AHeaderOfGroupDelayIsHonoured) {
  struct Case {
    const char* header;
    bool delay;
    double third;  // of the point "100 90 0.25"
  };
  const Case kCases[] = {
      {"* Freq(Hz) SPL(dB) Phase(deg)\n", false, 0.25},
      {"* Freq(Hz) SPL(dB) Group delay(ms)\n", true, 0.25},
      {"* Frequency [Hz], SPL [dB], Group Delay [s]\n", true, 250},
      {"* third column: group delay\n", true, 0.25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    Curve curve;
    ASSERT_TRUE(ParseCurve(std::string(c.header) + "100 90 0.25\n200 91 0.125\n", CurveKind::kResponse, &curve).ok());
    EXPECT_EQ(c.delay, curve.group_delay);
    EXPECT_DOUBLE_EQ(c.third, curve.points[0].third);
  }
}

TEST(CurveFile, RefusesWithTheLineAndWhatIsWrong) {
  struct Case {
    const char* text;
    CurveKind kind;
    const char* message;
  };
  const Case kCases[] = {
      {"10 6 1\n20 7\n", CurveKind::kImpedance, "line 2: 2 values where frequency, magnitude and phase are expected"},
      {"10 6 1 4\n", CurveKind::kImpedance, "line 1: 4 values where frequency, magnitude and phase are expected"},
      {"* x\n10 6 1\n20 abc 1\n", CurveKind::kImpedance, "line 3: \"abc\" is not a number"},
      {"10 6 1\nFreq Mag Phase\n", CurveKind::kImpedance, "line 2: \"Freq\" is not a number"},
      {"10 6 nan\n", CurveKind::kImpedance, "line 1: \"nan\" is not a number"},
      {"10 6 ++1\n", CurveKind::kImpedance, "line 1: \"++1\" is not a number"},
      {"0 6 1\n", CurveKind::kImpedance, "line 1: the frequency 0 is not above 0 Hz"},
      {"10 -6 1\n", CurveKind::kImpedance, "line 1: the impedance -6 is not above 0 ohms"},
      {"20 6 1\r\n10 6 1\r\n", CurveKind::kImpedance,
       "line 2: the frequency 10 Hz is not above the one before it; frequencies must rise"},
      {"10 6 1\n10 6 1\n20 6 1\n", CurveKind::kImpedance,
       "line 2: the frequency 10 Hz is not above the one before it; frequencies must rise"},
      {"* only a header\n\n", CurveKind::kResponse, "no data: not one line of frequency, magnitude and phase"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Curve curve;
    curve.points.push_back({1, 1, 1});
    const Status s = ParseCurve(c.text, c.kind, &curve);
    EXPECT_EQ(c.message, s.message());
    EXPECT_EQ(1u, curve.points.size());  // left as it was
  }
  // A response in dB may be negative.
  Curve curve;
  EXPECT_TRUE(ParseCurve("10 -6 1\n", CurveKind::kResponse, &curve).ok());
}

TEST(CurveFile, WrittenFilesReadBackAndNameTheirFileInErrors) {
  TempDir dir{"curve"};
  Curve curve;
  curve.points = {{20, 6.123456, 45.5}, {1000.5, 12.5, -89.25}, {19999.56, 30.0001, 1e-3}};
  ASSERT_TRUE(WriteCurveFile(dir.File("out.zma"), curve, CurveKind::kImpedance, {"design: vented 40 l"}).ok());
  EXPECT_EQ("* design: vented 40 l\n* Freq(Hz)\tImpedance(ohm)\tPhase(deg)\n"
            "20\t6.123456\t45.5\n1000.5\t12.5\t-89.25\n19999.56\t30.0001\t0.001\n",
            ReadBytes(dir.File("out.zma")));
  Curve back;
  ASSERT_TRUE(ReadCurveFile(dir.File("out.zma"), CurveKind::kImpedance, &back).ok());
  ASSERT_EQ(3u, back.points.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(curve.points[i].hz, back.points[i].hz);
    EXPECT_EQ(curve.points[i].magnitude, back.points[i].magnitude);
    EXPECT_EQ(curve.points[i].third, back.points[i].third);
  }
  WriteBytes(dir.File("bad.zma"), "10 6 1\n10 x 1\n");
  EXPECT_EQ(dir.File("bad.zma") + " line 2: \"x\" is not a number",
            ReadCurveFile(dir.File("bad.zma"), CurveKind::kImpedance, &back).message());
  EXPECT_FALSE(ReadCurveFile(dir.File("missing.zma"), CurveKind::kImpedance, &back).ok());
}

}  // namespace
}  // namespace sono
