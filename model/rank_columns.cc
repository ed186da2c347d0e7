#include "model/rank_columns.h"

#include "model/units.h"

namespace sono {

namespace {

using Kind = RankField::Kind;

RankField Number(const char* name, Kind kind, std::optional<double> value) { return {name, kind, value, {}}; }

// An empty text is no value, unless `always`.
RankField Text(const char* name, const std::string& text, bool always = false) {
  return {name, Kind::kText, std::nullopt, always || !text.empty() ? std::optional<std::string>(text) : std::nullopt};
}

// The box's own fields, from `box` on (the figures empty for a box that was
// not designed).
void AddBoxFields(const DesignedBox* b, bool with_meets, std::vector<RankField>* out) {
  const BoxFigures* f = b && b->figures.vb_ft3 > 0 ? &b->figures : nullptr;
  out->push_back(Text("box", b ? KindName(b->figures.kind) : ""));
  if (with_meets) out->push_back({"meets", Kind::kFlag, std::nullopt, std::nullopt, b && b->meets});
  auto single = [&](const char* name, bool has, float v) {
    out->push_back(Number(name, Kind::kSingle, has ? std::optional<double>(v) : std::nullopt));
  };
  const bool vented = f && VentedKind(f->kind);
  single("vb_ft3", f, f ? f->vb_ft3 : 0);
  single("vb_l", f, f ? f->vb_ft3 / kLitresToFt3 : 0);
  const bool tuned = vented || (f && f->kind == EnclosureKind::kPassiveRadiator);
  single("fb_hz", tuned, tuned ? f->fb_hz : 0);
  out->push_back(Number("f3_hz", Kind::kDouble, f ? f->f3_hz : std::nullopt));
  out->push_back(Number("f3_upper_hz", Kind::kDouble, f ? f->f3_upper_hz : std::nullopt));
  out->push_back(Number("hump_db", Kind::kDouble, f ? std::optional<double>(f->hump_db) : std::nullopt));
  out->push_back(Number("spl_db", Kind::kDouble, f ? f->spl_db : std::nullopt));
  out->push_back(Text("limit", f && f->limit ? SplLimitName(*f->limit) : ""));
  out->push_back(Number("vent_diameter_in", Kind::kDouble,
                        vented ? std::optional<double>(f->vent_diameter_m / kMetresPerIn) : std::nullopt));
}

}  // namespace

std::vector<RankField> RankRowFields(const RankedDriver& r) {
  std::vector<RankField> out;
  out.push_back(Number("rank", Kind::kWhole, r.rank > 0 ? std::optional<double>(r.rank) : std::nullopt));
  out.push_back(Number("record", Kind::kWhole, r.record));
  out.push_back(Text("manufacturer", r.maker));
  out.push_back(Text("model", r.model));
  AddBoxFields(r.best >= 0 ? &r.boxes[r.best] : nullptr, false, &out);
  out.push_back(Text("reason", r.reason));
  return out;
}

std::vector<RankField> RankBoxFields(const DesignedBox& b) {
  std::vector<RankField> out;
  AddBoxFields(&b, true, &out);
  out.push_back(Text("reason", b.reason));
  return out;
}

}  // namespace sono
