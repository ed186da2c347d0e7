// The options of a ranking as each face names them (sonosim's --max-vb,
// sonoweb's max_vb_ft3), and the one check that turns them into a
// RankRequest or refuses, naming the option in the face's words.
#ifndef MODEL_RANK_REQUEST_H_
#define MODEL_RANK_REQUEST_H_

#include <optional>
#include <string>
#include <vector>

#include "model/design_fields.h"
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
  std::optional<std::string> by;
  std::string find;
  int drivers = 1;
  std::optional<Mounting> mounting;
  std::optional<Wiring> wiring;
  // The passive radiator of --boxes passive-radiator: the enclosure's pr_
  // values alone, under the design request's names.
  EnclosureRequest radiator;
};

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
