#include "sonosim/project.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/box_search.h"
#include "model/design_fields.h"
#include "model/simulation.h"

namespace sono {

namespace {

using nlohmann::json;

// The field of the JSON name ("design.vb_ft3"), or nullptr.
const FieldInfo* FieldOfJsonName(const std::string& name) {
  for (const FieldInfo& info : FieldTable()) {
    if (name == info.sonoweb) return &info;
  }
  return nullptr;
}

// The page's frequency grid: {"from_hz", "to_hz", "points_per_octave"} as
// --per-octave N --from A --to B, or with "step_hz" as --frequencies A:B:S.
Status AddGrid(const json& grid, const std::string& where, std::vector<std::string>* args) {
  if (!grid.is_object()) return Status::Error(where + " must be an object");
  std::map<std::string, std::string> v;
  for (auto it = grid.begin(); it != grid.end(); ++it) {
    if (it.key() != "from_hz" && it.key() != "to_hz" && it.key() != "points_per_octave" && it.key() != "step_hz") {
      return Status::Error(where + "." + it.key() + " is not a field sonosim knows");
    }
    if (!it->is_number()) return Status::Error(where + "." + it.key() + " must be a number");
    v[it.key()] = it->dump();
  }
  const std::string from = v.count("from_hz") ? v["from_hz"] : "10", to = v.count("to_hz") ? v["to_hz"] : "200";
  if (v.count("step_hz")) {
    args->insert(args->end(), {"--frequencies", from + ":" + to + ":" + v["step_hz"]});
  } else {
    args->insert(args->end(), {"--per-octave", v.count("points_per_octave") ? v["points_per_octave"] : "24", "--from",
                               from, "--to", to});
  }
  return Status::Ok();
}

// The options of one part ("driver", "design", "drive", "analysis") of a
// design; the fields `kind` does not use are left out. Fields that share an
// option (--highpass FC,Q) join their values in the table's order, where
// only the last ones may be left out.
Status AddPart(const json& part, const std::string& group, const std::string& where, KindSet kind,
               std::vector<std::string>* args) {
  if (!part.is_object()) return Status::Error(where + " must be an object");
  for (auto it = part.begin(); it != part.end(); ++it) {
    const FieldInfo* info = FieldOfJsonName(group + "." + it.key());
    if (!info || !*info->sonosim) return Status::Error(where + "." + it.key() + " is not a field sonosim knows");
  }
  std::map<std::string, std::string> missing;  // option: its first field left out
  for (const FieldInfo& info : FieldTable()) {
    const std::string name = info.sonoweb;
    if (!name.starts_with(group + ".") || !*info.sonosim) continue;
    const std::string key = name.substr(group.size() + 1);
    const auto it = part.find(key);
    if (it == part.end() || it->is_null() || !(info.kinds & kind)) {
      missing.emplace(info.sonosim, key);
      continue;
    }
    if (info.field == DesignField::kGrid) {
      if (Status s = AddGrid(*it, where + "." + key, args); !s.ok()) return s;
      continue;
    }
    if (info.type == FieldType::kFlag) {
      if (!it->is_boolean()) return Status::Error(where + "." + key + " must be true or false");
      if (it->get<bool>()) args->push_back(info.sonosim);
      continue;
    }
    std::string value;
    if (it->is_number()) {
      value = it->dump();
    } else if (it->is_string()) {
      value = it->get<std::string>();
    } else {
      return Status::Error(where + "." + key + " must be a number or a text");
    }
    const bool joins = args->size() >= 2 && (*args)[args->size() - 2] == info.sonosim;
    if (!joins && missing.count(info.sonosim)) {
      return Status::Error(where + "." + key + " needs " + group + "." + missing[info.sonosim] + " beside it");
    }
    if (joins) {
      args->back() += "," + value;
    } else {
      args->push_back(info.sonosim);
      args->push_back(value);
    }
  }
  return Status::Ok();
}

}  // namespace

Status ReadProject(const std::string& path, std::vector<ProjectDesign>* designs) {
  designs->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error("cannot read the project " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  const json project = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  const std::string file = "the project " + path;
  if (project.is_discarded()) return Status::Error(file + " is not JSON");
  if (!project.is_object() || project.value("sonoweb_project", json()) != 1) {
    return Status::Error(file + " is not a project of sonoweb's page (no \"sonoweb_project\": 1)");
  }
  const json analysis = project.value("analysis", json::object());
  const auto list = project.find("designs");
  if (list == project.end() || !list->is_array() || list->empty()) {
    return Status::Error(file + ": \"designs\" must be a list of at least one design");
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const json& d = (*list)[i];
    const std::string where = file + ": designs[" + std::to_string(i) + "]";
    if (!d.is_object() || !d.contains("driver") || !d.contains("design")) {
      return Status::Error(where + " needs a \"driver\" and a \"design\"");
    }
    ProjectDesign design;
    design.name = d.value("name", json("design " + std::to_string(i + 1))).is_string()
                      ? d.value("name", "design " + std::to_string(i + 1))
                      : "design " + std::to_string(i + 1);
    // The page's default order, when the box does not say.
    const json& box = d["design"];
    const json order = box.is_object() ? box.value("order", json(4)) : json(4);
    KindSet kind =
        order.is_number() && IsClosedBox(order.get<float>()) ? Kinds(EnclosureKind::kClosed) : Kinds(EnclosureKind::kVented);
    // Or another box than the order's.
    const json named = box.is_object() ? box.value("box", json()) : json();
    if (named.is_string()) {
      if (const std::optional<EnclosureKind> k = EnclosureKindNamed(named.get<std::string>())) kind = Kinds(*k);
    }
    if (Status s = AddPart(d["driver"], "driver", where + ".driver", kAllKinds, &design.args); !s.ok()) return s;
    if (Status s = AddPart(box, "design", where + ".design", kAllKinds, &design.args); !s.ok()) return s;
    if (d.contains("drive")) {
      if (Status s = AddPart(d["drive"], "drive", where + ".drive", kind, &design.args); !s.ok()) return s;
    }
    if (Status s = AddPart(analysis, "analysis", file + ": analysis", kind, &design.args); !s.ok()) return s;
    designs->push_back(std::move(design));
  }
  return Status::Ok();
}

}  // namespace sono
