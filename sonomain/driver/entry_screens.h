// Order, box and equalizer entry.
#ifndef SONOMAIN_DRIVER_ENTRY_SCREENS_H_
#define SONOMAIN_DRIVER_ENTRY_SCREENS_H_

#include "sonomain/frame/screen.h"

namespace sono {

Screen OrderStep(Session& s);
Screen OrderCheck(Session& s);

}  // namespace sono

#endif  // SONOMAIN_DRIVER_ENTRY_SCREENS_H_
