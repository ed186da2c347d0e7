/*
 * Writes the results of a simulation to a file, with the text made by ResultsCsvText and the
 * writing left to ReplaceFile; a failure comes back as a Status that names the path and the
 * reason.
 */
#include "sonomain/outputs/results_csv.h"

#include "model/results_csv.h"
#include "records/locked_file.h"

namespace sono {

Status WriteResultsCsv(const DesignState& d, const std::string& path) {
  if (Status status = ReplaceFile(path, ResultsCsvText(d)); !status.ok()) {
    return Status::Error("Cannot write the results file " + path + ": " + WriteFailureReason(status, path) + ".");
  }
  return Status::Ok();
}

}  // namespace sono
