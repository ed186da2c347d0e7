// spkrtool fit: a driver's parameters from its measured impedance curves
// (model/impedance_fit.h), printed, written as a CSV row that import takes,
// or stored in a driver file.
#ifndef SPKRTOOL_FIT_H_
#define SPKRTOOL_FIT_H_

#include <string>
#include <vector>

namespace sono {

// The arguments after "fit"; prints the parameters and messages and returns
// the exit status (0 done, 1 a file or fit refused, 2 a usage error).
int FitCommand(const std::vector<std::string>& args);

}  // namespace sono

#endif  // SPKRTOOL_FIT_H_
