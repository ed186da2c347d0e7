// Test helpers for the database screens: a session on a driver file, and the
// shared helpers of testing/test_support.h.
#ifndef SONOMAIN_DATABASE_TEST_DATABASE_H_
#define SONOMAIN_DATABASE_TEST_DATABASE_H_

#include <string>
#include <vector>

#include "sonomain/session/test_session.h"
#include "testing/test_support.h"

namespace sono::testing {

// The shared helpers, by the names these tests use.
using sono::Bytes;
using sono::MakeRecord;
using sono::NumberedRecords;
using sono::ReadBytes;
using sono::RecordAt;
using sono::TempDir;
using sono::WriteRecords;
using Driver = sono::TestDriver;
inline void WriteFile(const std::string& path, const std::string& bytes) { WriteBytes(path, bytes); }

// A test session on the driver file at `path`.
struct DbSession : TestSession {
  DbSession(const std::string& path, std::vector<std::string> answers) : TestSession(std::move(answers)) {
    state.DatabaseFileSpec = path;
  }
};

}  // namespace sono::testing

#endif  // SONOMAIN_DATABASE_TEST_DATABASE_H_
