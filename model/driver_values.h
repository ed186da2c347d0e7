// The driver and first-pass values of a design without the screens that ask
// for them: unit conversions of typed values, two drivers replaced by their
// equivalent one, the ideal alignment with the defaults of the first pass,
// and the completion of the Q values.
#ifndef MODEL_DRIVER_VALUES_H_
#define MODEL_DRIVER_VALUES_H_

#include "model/design_state.h"
#include "model/simulation.h"
#include "records/status.h"

namespace sono {

constexpr float kLitresToFt3 = 0.03533569f;  // 1 / 28.3
constexpr float kMmToIn = 0.03937008f;       // 1 / 25.4

// Two identical drivers by DualConfig (3 isobaric, otherwise standard or
// push-pull) and DualWiring (1 parallel, 2 series, any other value leaves
// Re, diameter and power as they are). Applied once, to one driver's values.
void ApplyDualDrivers(DesignState& d);

// Vb, Fb and IdealF3 from the ideal alignment, their defaults, EntryMode
// FirstPass and, unless an alignment was loaded, the order, equalizer and
// 6th-order defaults of the first pass.
void ApplyIdealAlignment(DesignState& d, const IdealAlignment& ideal);

// Checks the typed or loaded driver, then Qes from Qts (`q_unknown`: Qes and
// Qms of a typed driver both 0; Qms stays 0, Qts as typed) or Qts from Qes
// and Qms. Nothing is changed when the check fails.
Status CompleteQValuesForDesign(DesignState& d, bool q_unknown);

}  // namespace sono

#endif  // MODEL_DRIVER_VALUES_H_
