// The options of a ranking as each face names them (sonosim's --max-vb,
// sonoweb's max_vb_ft3), and the one check that turns them into a
// RankRequest or refuses, naming the option in the face's words.
#ifndef MODEL_RANK_REQUEST_H_
#define MODEL_RANK_REQUEST_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/design_fields.h"
#include "model/design_request.h"
#include "model/driver_ranking.h"

namespace sono {

enum class RankOption {
  kMaxVb,
  kMaxVbL,
  kVb,
  kVbL,
  kBoxes,
  kF3Max,
  kSplDb,
  kAtHz,
  kBy,
  kFind,
  kInputPower,
  kVentDiameterIn,
  kVentDiameterCm,
  kDrivers,
  kMounting,
  kWiring,
};

// "--max-vb" for sonosim, "max_vb_ft3" for sonoweb.
const char* RankOptionName(RankOption option, Face face);

// The ranking as a face reads it, before any check.
struct RankInput {
  // The box volume at most, or exactly (--vb, --vb-l): at most one of them.
  std::optional<double> max_vb_ft3, max_vb_l, vb_ft3, vb_l;
  std::optional<std::vector<std::string>> boxes;  // kinds by name
  std::optional<double> f3_max_hz, spl_db, at_hz, input_power_w, vent_diameter_in, vent_diameter_cm;
  std::optional<std::string> by, find;
  int drivers = 1;
  std::optional<Mounting> mounting;
  std::optional<Wiring> wiring;
  // The passive radiator of --boxes passive-radiator: the enclosure's pr_
  // values alone, under the design request's names.
  EnclosureRequest radiator;
};

// How a face reads an option's value.
enum class RankValue {
  kVolume,    // a number, taken as a single as the design takes volumes
  kPositive,  // a number above 0 (sonosim refuses others as it reads them)
  kNumber,    // any number
  kText,
  kList,      // texts: sonosim's separated by commas, sonoweb's a list
  kDesign,    // the design's own value of `field`, read as the design reads it
};

// One option of a ranking: its names, how it is read and where it goes.
// Both faces read their options from this table, so that an option is added
// here (with its check in MakeRankRequest) and in sonosim's help.
struct RankOptionInfo {
  RankOption option;
  const char* sonosim;
  const char* sonoweb;  // "driver.x": the key x of the driver's object
  RankValue value;
  // The input's member: a number, a text or a list.
  std::optional<double> RankInput::*number = nullptr;
  std::optional<std::string> RankInput::*text = nullptr;
  std::optional<std::vector<std::string>> RankInput::*list = nullptr;
  // kDesign: the design request's field it shares with a design.
  DesignField field = DesignField::kNone;
};

// Every option, in the order errors name them.
std::span<const RankOptionInfo> RankOptionTable();

// Whether an option the ranking alone has is given (the others are a
// design's too).
bool GivesRankingOption(const RankInput& in);

// The count, mounting and wiring of the drivers.
void TakeDrivers(const DriverRequest& driver, RankInput* in);

// The values a ranking shares with a design (kDesign: the volume, the
// power, the vent, the drivers) and the radiator, from the design request a
// face read them into.
void TakeDesignValues(DesignRequest request, RankInput* in);

// A radiator's value of the design request under its name in a ranking:
// "--pr-fs" for sonosim, "pr_fs_hz" for sonoweb.
std::string RadiatorOptionName(DesignField field, Face face);

// The design request's fields of a radiator that a ranking takes, each with
// its member of EnclosureRequest.
struct RadiatorField {
  DesignField field;
  std::optional<double> EnclosureRequest::*value;
};
extern const RadiatorField kRadiatorFields[9];

struct RankRefusal {
  RankOption option;
  std::string message;  // in the face's words
};

std::optional<RankRefusal> MakeRankRequest(const RankInput& in, Face face, RankRequest* out);

}  // namespace sono

#endif  // MODEL_RANK_REQUEST_H_
