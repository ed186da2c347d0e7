// Which driver for this box: every driver of a database designed in the best
// box of each allowed kind within the builder's limits, and the drivers
// ranked by how well their best box meets the goal. Drivers whose boxes all
// miss the goal are listed after the ranked ones with the reason.
//
// The drivers are designed independently of each other, spread over all
// cores; the time is linear in their number, and the order is the same on
// every run (ties go to the lower record number).
#ifndef MODEL_DRIVER_RANKING_H_
#define MODEL_DRIVER_RANKING_H_

#include <string>
#include <vector>

#include "model/box_search.h"
#include "model/design_request.h"
#include "records/driver_record.h"
#include "records/status.h"

namespace sono {

// A ranking as MakeRankRequest (rank_request.h) checked it.
struct RankRequest {
  BoxGoal goal;
  // The kinds of box allowed, each designed for every driver.
  std::vector<EnclosureKind> kinds{EnclosureKind::kClosed, EnclosureKind::kVented};
  // Two identical drivers in every box, mounted and wired so.
  int drivers = 1;
  std::optional<Mounting> mounting;
  std::optional<Wiring> wiring;
  // Only drivers whose maker or model holds every word, case ignored.
  std::string words;
};

struct RankedDriver {
  int record = 0;
  std::string maker, model;  // without the record's blank fill, in UTF-8
  // Its best box of each allowed kind, in the request's order of kinds; empty
  // when the driver cannot be designed with.
  std::vector<DesignedBox> boxes;
  int best = -1;  // the box of `boxes` it is ranked by; -1 when left out
  int rank = 0;   // 1, 2, ... for the ranked ones; 0 when left out
  std::string reason;  // why it was left out
};

// Record i + 1 of the database is records[i]. Deleted records and those
// without the words are not listed.
std::vector<RankedDriver> RankDrivers(const std::vector<DriverRecord>& records, const RankRequest& request);

// Record `number`'s driver prepared by the design request, or why it cannot
// be designed with.
Status PrepareRankedDriver(int number, const DriverRecord& record, const RankRequest& request, DesignState* d);

// Every word of `words` (separated by blanks) in the record's maker or model,
// case ignored; true for no words.
bool MatchesWords(const DriverRecord& record, const std::string& words);

}  // namespace sono

#endif  // MODEL_DRIVER_RANKING_H_
