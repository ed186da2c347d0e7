// A ranking as named fields, under the names every face of the model prints
// them (sonosim's CSV and JSON, sonoweb's API).
#ifndef MODEL_RANK_COLUMNS_H_
#define MODEL_RANK_COLUMNS_H_

#include <optional>
#include <string>
#include <vector>

#include "model/driver_ranking.h"

namespace sono {

struct RankField {
  enum class Kind {
    kSingle,  // a single-precision value of the design: written shortest as a single
    kDouble,  // a figure of the analysis
    kWhole,
    kText,
    kFlag,
  };
  const char* name;
  Kind kind;
  // The value by its kind; none (both) when the field has no value.
  std::optional<double> number;
  std::optional<std::string> text;
  bool flag = false;
};

// The driver's row by its best box, or with the reason it was left out:
// rank, record, manufacturer, model, box, vb_ft3, vb_l, fb_hz, f3_hz,
// f3_upper_hz (a bandpass's upper cut-off, else none), hump_db, spl_db,
// limit, vent_diameter_in, reason.
std::vector<RankField> RankRowFields(const RankedDriver& r);

// One designed box: box, meets, vb_ft3, vb_l, fb_hz, f3_hz, f3_upper_hz,
// hump_db, spl_db, limit, vent_diameter_in, reason.
std::vector<RankField> RankBoxFields(const DesignedBox& b);

}  // namespace sono

#endif  // MODEL_RANK_COLUMNS_H_
