// Standard output checked to its end. A program calls WatchStandardOutput()
// first thing in main(); from then on, when any write to standard output
// failed (a full disk, a file-size limit set with `ulimit -f`, a closed
// pipe) or its last flush or close fails, the program ends with one line on
// standard error, "NAME: could not write standard output: No space left on
// device", and status 1: output cut short is never a success.
#ifndef RECORDS_STANDARD_OUTPUT_H_
#define RECORDS_STANDARD_OUTPUT_H_

#include <string_view>

namespace sono {

void WatchStandardOutput(const char* program);

// `text` to standard output; false when it does not all get there (the
// reason is kept for the line at the end).
bool WriteStandardOutput(std::string_view text);

}  // namespace sono

#endif  // RECORDS_STANDARD_OUTPUT_H_
