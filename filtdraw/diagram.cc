// The equalizer's circuit, step by step in its drawing order: an input
// buffer (one half of a dual op-amp as a voltage follower) feeding the
// second half, also a follower, through two equal capacitors C in series;
// R1 from the capacitors' junction to the output, R2 from the second half's
// non-inverting input to ground; both supplies bypassed to ground by 0.1 uF.
// Pixel coordinates are x from the left, y from the top of the 640x200
// screen; labels go into 8x8 text cells at (row, column).
#include <initializer_list>
#include <string_view>
#include <utility>

#include "filtdraw/filtdraw.h"

namespace sono {

void DrawEqualizerDiagram(Console& console) {
  GraphicsScreen& g = console.graphics();
  auto line = [&](int x1, int y1, int x2, int y2) { g.Line(x1, y1, x2, y2); };
  // A few single pixels around a wire crossing thicken it into a dot.
  auto points = [&](std::initializer_list<std::pair<int, int>> xy) {
    for (auto [x, y] : xy) g.SetPoint(x, y);
  };
  auto text = [&](int row, int col, std::string_view label) {
    console.Locate(row, col);
    console.PrintLine(label);
  };

  // Op-amp triangles; the output stage's pin labels are printed between
  // them, so its edges draw over parts of those two cells.
  line(90, 100, 130, 115);
  line(90, 100, 90, 130);
  line(90, 130, 130, 115);
  text(13, 34, "5");
  text(15, 34, "6");
  line(270, 100, 310, 115);
  line(270, 130, 270, 100);
  line(270, 130, 310, 115);

  // Input lead and the buffer's feedback from its output.
  line(90, 105, 70, 105);
  line(80, 125, 90, 125);
  line(80, 125, 80, 140);
  line(80, 140, 170, 140);
  points({{169, 114}, {171, 114}, {171, 116}, {169, 116}, {171, 115}});
  line(130, 115, 170, 115);
  line(170, 115, 170, 140);

  // Negative supply with its bypass capacitor to ground.
  line(110, 124, 110, 170);
  line(110, 160, 140, 160);
  points({{109, 159}, {111, 159}, {109, 161}, {111, 161}, {109, 160}});
  text(23, 13, "-15V");
  text(8, 13, "+15V");
  line(140, 152, 140, 168);
  line(145, 152, 145, 168);
  line(145, 160, 175, 160);
  line(175, 160, 175, 170);
  line(170, 170, 180, 170);
  line(172, 172, 178, 172);
  line(174, 174, 176, 174);
  text(20, 16, ".1");

  // Positive supply with its bypass capacitor to ground.
  line(110, 107, 110, 68);
  line(110, 78, 140, 78);
  points({{109, 78}, {109, 77}, {109, 79}, {111, 77}, {111, 79}});
  line(140, 70, 140, 86);
  line(145, 70, 145, 86);
  line(145, 78, 175, 78);
  line(175, 78, 175, 88);
  line(170, 88, 180, 88);
  line(172, 90, 178, 90);
  line(174, 92, 176, 92);
  text(11, 16, ".1");

  // The buffer's labels and pin numbers.
  text(13, 11, "3");
  text(14, 4, "input");
  text(15, 11, "2");
  text(14, 17, "1");
  text(17, 15, "4");
  text(13, 15, "8");

  // Input signs of both halves.
  line(92, 123, 98, 123);
  line(272, 123, 278, 123);
  line(92, 108, 98, 108);
  line(95, 105, 95, 111);
  line(272, 108, 278, 108);
  line(275, 105, 275, 111);

  // The two capacitors C in series, and R1 from their junction.
  line(170, 115, 170, 105);
  line(170, 105, 185, 105);
  line(185, 98, 185, 113);
  line(190, 98, 190, 113);
  line(190, 105, 210, 105);
  line(210, 105, 230, 105);
  points({{209, 106}, {211, 106}, {210, 106}});
  line(230, 98, 230, 112);
  line(235, 98, 235, 112);
  line(210, 105, 210, 80);
  line(210, 80, 250, 80);
  line(250, 76, 250, 84);
  line(250, 76, 274, 76);
  line(274, 76, 274, 84);
  line(274, 84, 250, 84);
  text(9, 33, "R1");
  text(13, 28, "C");
  text(13, 23, "C");
  line(274, 80, 330, 80);

  // The output stage's input, R2 to ground.
  line(235, 105, 270, 105);
  line(250, 104, 250, 124);
  points({{249, 106}, {249, 104}, {251, 104}, {251, 106}});
  line(250, 124, 250, 135);
  line(244, 135, 254, 135);
  line(254, 135, 254, 150);
  line(254, 150, 244, 150);
  line(244, 150, 244, 135);
  text(14, 43, "output");
  text(18, 29, "R2");
  line(250, 150, 250, 165);
  line(245, 165, 255, 165);
  line(247, 167, 253, 167);
  line(249, 169, 251, 169);

  // The output stage's feedback, the output node and lead.
  line(270, 125, 261, 125);
  line(261, 125, 261, 140);
  line(261, 140, 330, 140);
  line(330, 140, 330, 80);
  line(310, 115, 340, 115);
  points({{329, 114}, {329, 116}, {331, 114}, {331, 116}});
  text(14, 40, "7");

  text(20, 40, "IC= TL072 dual BiFet op-amp");
  text(21, 40, "Use TL074 for two channels.");
  // 50 characters from column 35: the end wraps onto row 24. No line end.
  console.Locate(23, 35);
  console.Print("Press Ctrl+Break to Quit                   TALVEN ");
}

}  // namespace sono
