// sonosim as a function, so that tests run exactly what the program runs.
#ifndef SONOSIM_SONOSIM_H_
#define SONOSIM_SONOSIM_H_

#include <string>
#include <vector>

namespace sono {

constexpr int kSonosimError = 2;

// `args` is argv without the program name. Fills *out (stdout) or *err (one
// line for stderr) and returns the exit status: 0, or kSonosimError.
int RunSonosim(const std::vector<std::string>& args, std::string* out, std::string* err);

}  // namespace sono

#endif  // SONOSIM_SONOSIM_H_
