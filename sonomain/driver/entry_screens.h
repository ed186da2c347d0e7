// Driver entry, the ideal vented alignment, and order, box and equalizer entry.
#ifndef SONOMAIN_DRIVER_ENTRY_SCREENS_H_
#define SONOMAIN_DRIVER_ENTRY_SCREENS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/status.h"
#include "sonomain/session/screen.h"

namespace sono {

// The ideal vented alignment: asks Fs, Qts and Vas of a hand-typed driver,
// shows the alignment and sets the first-pass defaults. Fails, with nothing
// shown or set after the questions, when the values leave it undefined.
Status IdealAlignmentScreen(Session& s);

// The rest of a hand-typed driver, then the Q values and the derived driver
// quantities. Fails before anything is derived when a value is degenerate.
Status DriverCompletion(Session& s);

// A driver value typed by hand, asked at (row, 1) (row 0: the cursor's
// row) and asked again there while `why_not` gives a reason, which stands on
// the line below until an answer is taken.
float AskDriverValue(Session& s, int row, std::string_view prompt,
                     const std::function<std::optional<std::string>(float)>& why_not);

Screen OrderStep(Session& s);
Screen OrderCheck(Session& s);

}  // namespace sono

#endif  // SONOMAIN_DRIVER_ENTRY_SCREENS_H_
