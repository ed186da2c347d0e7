// What the database screens share: opening the designer's SPKRLIB, telling
// the designer about a problem in one line, record-number checks. A record's
// driver is loaded into the design by LoadDriverRecord (model/driver_values.h).
#ifndef SONOMAIN_DATABASE_DATABASE_IO_H_
#define SONOMAIN_DATABASE_DATABASE_IO_H_

#include <optional>
#include <string>
#include <string_view>

#include "model/driver_values.h"
#include "records/driver_record.h"
#include "sonomain/session/session.h"

namespace sono {

// Records 999 and up cannot be reached: 999 is the quit answer at every
// record-number prompt.
constexpr int kQuitRecordNumber = 999;
constexpr int kMaxDrivers = 998;

// Opens s.state.DatabaseFileSpec. On failure the designer is told why and
// waits for RETURN; the caller then goes back to a menu.
bool OpenDatabase(Session& s, RecordFile* file);

// One clear line on the screen, then a RETURN so that it can be read before
// the next screen clears it.
void ShowProblem(Session& s, std::string_view message);

// Nothing when record r can be read; otherwise the line that says why not
// (an empty file, a number outside 1 to the record count).
std::optional<std::string> RecordNumberProblem(const RecordFile& file, int r);

// A typed or listed number as a 16-bit record number (rounded; values past
// the 16-bit range are held at its ends, which no record reaches).
int16_t ToRecordNumber(double value);

// Whether the value fits a number field of the record (single precision MBF).
bool Storable(float value);

// A number prompt that asks again, with one line of explanation, while the
// answer cannot be stored in a record.
float InputStorableNumber(Console& con, std::string_view prompt, Ask ask);

// The listing's line of record r: number, model, manufacturer, comment. A
// record whose numbers cannot be designed with says so in place of its
// comment.
std::string ListingLine(int r, const DriverRecord& record);

// The records of `file` whose manufacturer or model holds every word of
// `words` (case ignored), one listing line each, or a line saying that none
// does; the prompt is then asked again by the caller.
void ShowMatches(Session& s, const RecordFile& file, const std::string& words);

}  // namespace sono

#endif  // SONOMAIN_DATABASE_DATABASE_IO_H_
