// sonosim --rank: every driver of a database designed in its best box of
// each allowed kind and ranked, as CSV (one row per driver) or JSON.
#ifndef SONOSIM_RANK_H_
#define SONOSIM_RANK_H_

#include <string>

#include "model/driver_ranking.h"
#include "records/status.h"
#include "sonosim/options.h"

namespace sono {

// The ranking the options ask for; refuses options that have no place in a
// ranking and values it cannot take, naming the option.
Status RankRequestOf(const SimOptions& o, RankRequest* request);

// Reads --database, ranks its drivers and writes them to `out`.
Status RunRank(const SimOptions& o, std::string* out);

}  // namespace sono

#endif  // SONOSIM_RANK_H_
