#include "sonosim/curve_output.h"

#include <set>

#include "model/design_curves.h"
#include "records/curve_file.h"
#include "records/locked_file.h"

namespace sono {

std::string DesignFilePath(const std::string& path, const std::string& label, size_t designs) {
  if (designs <= 1) return path;
  const std::string name = FileNamePart(label);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has_extension ? path.substr(0, dot) + "-" + name + path.substr(dot) : path + "-" + name;
}

Status WriteCurveFiles(const SimOptions& o, const std::vector<DesignRun>& runs) {
  struct Output {
    const char* option;
    const std::optional<std::string>& path;
    CurveKind kind;
  };
  const Output kOutputs[] = {{"--frd", o.frd, CurveKind::kResponse}, {"--zma", o.zma, CurveKind::kImpedance}};
  std::set<std::string> paths;
  for (const Output& out : kOutputs) {
    if (!out.path) continue;
    for (const DesignRun& run : runs) {
      const std::string path = DesignFilePath(*out.path, run.label, runs.size());
      if (!paths.insert(path).second) {
        return Status::Error(std::string(out.option) + ": two designs, or both files, would be written to " + path +
                             "; give the designs labels of their own");
      }
    }
  }
  for (const Output& out : kOutputs) {
    if (!out.path) continue;
    for (const DesignRun& run : runs) {
      const std::string path = DesignFilePath(*out.path, run.label, runs.size());
      const Curve curve = out.kind == CurveKind::kImpedance ? ImpedanceCurve(run.analysis) : ResponseCurve(run.analysis);
      const std::vector<std::string> header =
          DesignCurveHeader(run.d, run.label.empty() && run.enclosure ? EnclosureName(*run.enclosure) : run.label,
                            run.analysis, out.kind, o.input_power_w.value_or(0));
      if (Status s = WriteCurveFile(path, curve, out.kind, header); !s.ok()) {
        return Status::Error("cannot write " + path + ": " + WriteFailureReason(s, path));
      }
    }
  }
  return Status::Ok();
}

}  // namespace sono
