// The fields of a design request, each with a stable id ("design.vb"), the
// name every face gives it (sonosim's --vb, sonoweb's design.vb_ft3), its
// unit, its range, what its absence means and the enclosures that use it:
// one table, from which refusals are worded for each face and sonoweb
// serves the page its list of fields. A refusal's text is written once, with
// the fields it mentions left as references that each face fills in.
#ifndef MODEL_DESIGN_FIELDS_H_
#define MODEL_DESIGN_FIELDS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sono {

// Enclosures of a design. Kinds added here get a name in KindName and the
// rows of their fields in the table.
enum class EnclosureKind {
  kClosed,
  kVented,
  kPassiveRadiator,  // a closed box with radiators in place of a vent
  kBandpass4,        // a sealed rear chamber, a vented front chamber
  kBandpass6,        // both chambers vented; the vents radiate in opposite phase
};
constexpr int kEnclosureKinds = 5;
// The first ones, closed and vented, are the design model's own boxes.
constexpr int kModelBoxKinds = 2;
// "closed", "vented", "passive-radiator", "bandpass4", "bandpass6"
const char* KindName(EnclosureKind kind);

// A set of kinds as bits, 1 << kind.
using KindSet = uint32_t;
constexpr KindSet Kinds(EnclosureKind kind) { return KindSet{1} << static_cast<int>(kind); }
constexpr KindSet kAllKinds = (KindSet{1} << kEnclosureKinds) - 1;

enum class DesignField {
  kNone,      // the request as a whole
  kDriver,    // the driver's values together
  kDesign,    // the box's values together
  kAnalysis,  // the analysis options together
  kDrive,     // the drive's settings together
  kRecord,
  kModelNumber,
  kFs,
  kVasFt3,
  kVasL,
  kQts,
  kQes,
  kQms,
  kRe,
  kXmaxIn,
  kXmaxMm,
  kPistonDiameter,
  kPower,
  kDriverCount,
  kMounting,
  kWiring,
  kOrder,
  kVb,
  kVbL,
  kFb,
  kEqFrequency,
  kEqDamping,
  kInputPower,
  kVentDiameterIn,
  kVentDiameterCm,
  kLe,
  kLeL2,  // the coil's losses: L2 shunted by R2, or K (j w)^n
  kLeR2,
  kLeK,
  kLeN,
  kLeakageQ,
  kAbsorptionQ,
  kVentLossQ,
  kVentEnds,
  kXmaxPeak,
  kGrid,
  kBox,
  kVr,
  kVrL,
  kVf,
  kVfL,
  kFr,
  kFf,
  kPrFs,
  kPrQms,
  kPrVasL,
  kPrSdCm2,
  kPrXmaxMm,
  kPrMmpG,
  kPrCmpMmN,
  kPrRmp,
  kPrAddedMassG,
  kPrCount,
  kPrFb,
  kBpRipple,
  kBpLower,
  kRg,
  kHighpassHz,
  kHighpassQ,
  kLinkwitzF0,
  kLinkwitzQ0,
  kLinkwitzFp,
  kLinkwitzQp,
  kLinkwitzC2,
  kSampleRate,
};

// The faces that name fields.
enum class Face { kSonosim, kSonoweb };

enum class FieldType { kNumber, kWhole, kChoice, kText, kFlag, kGroup };

struct DesignRequest;

struct FieldInfo {
  DesignField field;
  const char* id;       // stable across faces and versions
  const char* sonosim;  // option, "" where sonosim has none
  const char* sonoweb;  // JSON path, "" where sonoweb has none
  FieldType type;
  const char* unit;  // "ft^3", "" for none
  // The accepted range, bounds included unless low_open; none for open ends.
  std::optional<double> low, high;
  bool low_open = false;
  // What an absent value means ("the ideal box volume"), "" for nothing.
  const char* absent = "";
  KindSet kinds = kAllKinds;  // the enclosures that use it
  // A number read in single precision (the design model's values).
  bool single = false;
  // The request's member of a number, nullptr for other types.
  std::optional<double>* (*slot)(DesignRequest&) = nullptr;
  const char* choices = "";  // kChoice: the names, separated by "|"
};

// Every field, in the order of the request.
std::span<const FieldInfo> FieldTable();
const FieldInfo& InfoOf(DesignField field);
// The face's name of a field; the stable id where the face has none.
std::string FieldName(DesignField field, Face face);

// A piece of a refusal's text: words, or the names of fields (several read
// "A or B", leaving out those the face does not have).
struct RefusalPiece {
  RefusalPiece(std::string words) : text(std::move(words)) {}
  RefusalPiece(const char* words) : text(words) {}
  RefusalPiece(DesignField f) : fields{f} {}
  RefusalPiece(std::initializer_list<DesignField> fs) : fields(fs) {}
  std::string text;
  std::vector<DesignField> fields;
};

struct Refusal {
  DesignField field = DesignField::kNone;
  std::vector<RefusalPiece> pieces;

  // The text as `face` words it.
  std::string Text(Face face) const;
};

Refusal Refuse(DesignField field, std::initializer_list<RefusalPiece> pieces);
// A refusal whose text names no field (the model's own checks).
Refusal Refuse(DesignField field, std::string text);

}  // namespace sono

#endif  // MODEL_DESIGN_FIELDS_H_
