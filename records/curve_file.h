// Curves against frequency in the text files that measurement programs,
// impedance jigs and crossover tools exchange: impedance files (.zma: ohms
// and phase) and response files (.frd: dB and phase).
//
// What is read:
//   * a comment line                  lines starting with "*" (a header block
//                                     before the data, or none at all)
//   Freq  Magnitude  Phase           a text header line before the first
//                                     point is taken as a comment too
//   20.000  6.512  12.3               frequency in Hz, magnitude, phase in
//   20.5,+6.6,13.1                    degrees: blanks, tabs, commas or
//                                     semicolons between them, a leading "+"
// Blank lines anywhere, line ends LF or CR LF. Frequencies rise from point
// to point; a last point that repeats the one before it (the same
// frequency) is dropped. When a comment line before the data speaks of
// "delay", the third column is taken as group delay, in ms unless that line
// says seconds ("(s)", "[s]", "sec"). An impedance must be above 0 ohms.
// Anything else is refused with its line and what is wrong with it.
//
// Written: a "*" header block (the caller's lines and the column names),
// then one point a line, tab-separated, with 7 significant digits, LF.
#ifndef RECORDS_CURVE_FILE_H_
#define RECORDS_CURVE_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/status.h"

namespace sono {

enum class CurveKind { kImpedance, kResponse };

struct CurvePoint {
  double hz = 0;
  double magnitude = 0;  // ohms or dB
  double third = 0;      // phase in degrees, or group delay in ms
};

struct Curve {
  std::vector<CurvePoint> points;
  bool group_delay = false;  // the third column holds group delay (ms), not phase
};

// The curve of a file's text. An error is "line N: what is wrong".
Status ParseCurve(std::string_view text, CurveKind kind, Curve* out);

// The curve of the file at `path`; an error names the file first
// ("free.zma line 12: ...").
Status ReadCurveFile(const std::string& path, CurveKind kind, Curve* out);

// The text of a curve: each of `header` as a "* " line, the column names,
// the points.
std::string CurveText(const Curve& curve, CurveKind kind, const std::vector<std::string>& header);

// The text written to `path` through the safe write path
// (records/locked_file.h).
Status WriteCurveFile(const std::string& path, const Curve& curve, CurveKind kind,
                      const std::vector<std::string>& header);

}  // namespace sono

#endif  // RECORDS_CURVE_FILE_H_
