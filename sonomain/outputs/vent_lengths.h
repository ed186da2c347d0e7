// The closing screen of a vented design: box proportions and vent lengths.
#ifndef SONOMAIN_OUTPUTS_VENT_LENGTHS_H_
#define SONOMAIN_OUTPUTS_VENT_LENGTHS_H_

#include "sonomain/session/screen.h"

namespace sono {

Screen VentLengths(Session& s);

}  // namespace sono

#endif  // SONOMAIN_OUTPUTS_VENT_LENGTHS_H_
