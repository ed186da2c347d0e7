#include "model/driver_ranking.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "records/number_format.h"

namespace sono {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

RankedDriver DesignDriver(int record_number, const DriverRecord& record, const RankRequest& request) {
  RankedDriver r;
  r.record = record_number;
  r.maker = record.ShownText(TextField::kManufacturer);
  r.model = record.ShownText(TextField::kModelNumber);
  DesignState d;
  if (Status s = PrepareRankedDriver(record_number, record, request, &d); !s.ok()) {
    r.reason = s.message();
    return r;
  }
  for (EnclosureKind kind : request.kinds) {
    r.boxes.push_back(DesignBestBox(d, kind, request.goal));
    const DesignedBox& box = r.boxes.back();
    if (!box.meets) continue;
    if (r.best < 0 || BetterBox(box.figures, r.boxes[r.best].figures, request.goal.by)) {
      r.best = static_cast<int>(r.boxes.size()) - 1;
    }
  }
  if (r.best >= 0) return r;
  // The reason of the first kind that a larger box would do for, else the
  // first kind's.
  const std::string kNeeds = "needs ";
  for (const DesignedBox& box : r.boxes) {
    if (box.reason.starts_with(kNeeds) && r.reason.empty()) r.reason = box.reason;
  }
  if (r.reason.empty() && !r.boxes.empty()) r.reason = r.boxes.front().reason;
  return r;
}

}  // namespace

bool MatchesWords(const DriverRecord& record, const std::string& words) {
  const std::string text = Lower(record.Text(TextField::kManufacturer) + " " + record.Text(TextField::kModelNumber));
  std::istringstream in(Lower(words));
  for (std::string w; in >> w;) {
    if (text.find(w) == std::string::npos) return false;
  }
  return true;
}

Status PrepareRankedDriver(int number, const DriverRecord& record, const RankRequest& request, DesignState* d) {
  DriverRequest driver;
  driver.record = number;
  driver.loaded = record;
  driver.count = request.drivers;
  driver.mounting = request.mounting;
  driver.wiring = request.wiring;
  // A record's refusals name no option or JSON field: the same in every face.
  if (std::optional<Refusal> r = PrepareDriver(driver, d)) return Status::Error(r->Text(Face::kSonosim));
  return Status::Ok();
}

std::vector<RankedDriver> RankDrivers(const std::vector<DriverRecord>& records, const RankRequest& request) {
  std::vector<int> listed;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].IsDeleted() && MatchesWords(records[i], request.words)) listed.push_back(static_cast<int>(i));
  }
  std::vector<RankedDriver> out(listed.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, listed.size()), [&](const tbb::blocked_range<size_t>& range) {
    for (size_t i = range.begin(); i != range.end(); ++i) {
      out[i] = DesignDriver(listed[i] + 1, records[listed[i]], request);
    }
  });
  const RankOrder by = request.goal.by;
  std::stable_sort(out.begin(), out.end(), [by](const RankedDriver& a, const RankedDriver& b) {
    if ((a.best >= 0) != (b.best >= 0)) return a.best >= 0;
    if (a.best < 0) return false;  // left out: in record order
    const BoxFigures& fa = a.boxes[a.best].figures;
    const BoxFigures& fb = b.boxes[b.best].figures;
    return BetterBox(fa, fb, by);
  });
  int rank = 0;
  for (RankedDriver& r : out) {
    if (r.best >= 0) r.rank = ++rank;
  }
  return out;
}

}  // namespace sono
