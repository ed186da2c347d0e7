// A project saved by sonoweb's page (its "Save the project" file): every
// design with its driver, box and drive, and the curves' settings, as JSON. Each
// design becomes sonosim's own options, found by the JSON names of the
// model's field table, so that sonosim checks and words it as it does a
// command line.
#ifndef SONOSIM_PROJECT_H_
#define SONOSIM_PROJECT_H_

#include <string>
#include <vector>

#include "records/status.h"

namespace sono {

struct ProjectDesign {
  std::string name;
  std::vector<std::string> args;  // "--record", "1", "--vb", "0.8", ...
};

// The designs of the project file at `path`, in its order. Refused, naming
// the file and the place: a file that cannot be read or is not a project, a
// design without a driver or box, a value that is not a number or a text,
// and a field sonosim does not have. The settings that a design's enclosure
// does not use (a vent diameter for a closed box) are left out of its
// options, as the page leaves them out of its requests.
Status ReadProject(const std::string& path, std::vector<ProjectDesign>* designs);

}  // namespace sono

#endif  // SONOSIM_PROJECT_H_
