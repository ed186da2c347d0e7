// sonosim as a function, so that tests run exactly what the program runs.
#ifndef SONOSIM_SONOSIM_H_
#define SONOSIM_SONOSIM_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sono {

constexpr int kSonosimError = 2;

// `args` is argv without the program name. Fills *out (stdout) or *err (one
// line for stderr) and returns the exit status: 0, or kSonosimError.
int RunSonosim(const std::vector<std::string>& args, std::string* out, std::string* err);

// The same, with standard output handed to `write` piece by piece as it is
// made (never after an error: what can fail is done first).
int RunSonosim(const std::vector<std::string>& args, const std::function<void(std::string_view)>& write,
               std::string* err);

}  // namespace sono

#endif  // SONOSIM_SONOSIM_H_
