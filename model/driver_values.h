// The driver and first-pass values of a design without the screens that ask
// for them: unit conversions of typed values, two drivers replaced by their
// equivalent one, the ideal alignment with the defaults of the first pass,
// and the completion of the Q values.
#ifndef MODEL_DRIVER_VALUES_H_
#define MODEL_DRIVER_VALUES_H_

#include <optional>
#include <string>

#include "model/design_state.h"
#include "model/units.h"
#include "records/driver_record.h"
#include "model/simulation.h"
#include "records/status.h"

namespace sono {

// Two identical drivers by DualConfig (kDualIsobaric, otherwise standard or
// push-pull) and DualWiring (parallel or series; any other value leaves Re,
// diameter and power as they are). Applied once, to one driver's values.
void ApplyDualDrivers(DesignState& d);

// Vb, Fb and IdealF3 from the ideal alignment, their defaults, EntryMode
// FirstPass and, unless an alignment was loaded, the order, equalizer and
// 6th-order defaults of the first pass.
void ApplyIdealAlignment(DesignState& d, const IdealAlignment& ideal);

// Checks the typed or loaded driver, then Qes from Qts (`q_unknown`: Qes and
// Qms of a typed driver both 0; Qms stays 0, Qts as typed) or Qts from Qes
// and Qms. Nothing is changed when the check fails.
Status CompleteQValuesForDesign(DesignState& d, bool q_unknown);

// Q values as loaded: with Qes and Qms known, Qts = Qes*Qms/(Qes+Qms);
// otherwise Qms is taken as 4 and Qes = Qts*Qms/(Qms-Qts). Nothing is
// changed and the reason is returned when that would divide by zero or
// leave a Qts the alignment formulas cannot take (not above 0).
std::optional<std::string> CompleteQValues(float* qes, float* qms, float* qts);

// A record's driver into the design: maker, model, comment and the driver
// numbers, with the Q values completed as above. The returned reason (the Q
// values cannot be completed) leaves Qes, Qms and Qts as stored.
std::optional<std::string> LoadDriverRecord(const DriverRecord& record, DesignState* d);

// Why a record's driver cannot be designed with, as a design pass would
// refuse it: its Q values cannot be completed, or its numbers (taken as one
// driver) give no usable alignment or driver quantities. Nothing for a
// usable record.
std::optional<std::string> UnusableRecordReason(const DriverRecord& record);

// The efficiency bandwidth product Fs / Qes as the order step shows it: its
// whole part, with six significant digits kept before the floor (the
// single-precision quotient of 30 and 0.6 is 49.999996, which would show as
// 49 and could move the suggestion at 56).
float EfficiencyBandwidthProduct(float fs, float qes);

// The order the product suggests: 2 (closed box) up to 55, else 4 (vented).
int SuggestedOrder(float ebp);

}  // namespace sono

#endif  // MODEL_DRIVER_VALUES_H_
