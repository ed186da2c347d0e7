#include "records/database_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "records/locked_file.h"

namespace sono {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// $XDG_DATA_HOME/sonobuilder/SPKRLIB; a relative XDG_DATA_HOME is ignored,
// as the convention asks. "" without a home folder.
std::string OwnDatabase() {
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty() || data[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) {
      if (const passwd* user = ::getpwuid(::getuid())) home = user->pw_dir ? user->pw_dir : "";
    }
    if (home.empty()) return "";
    data = home + "/.local/share";
  }
  return data + "/sonobuilder/SPKRLIB";
}

}  // namespace

std::string InstallationDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().parent_path().string();
}

std::string StarterDatabase() {
  const std::string path = InstallationDir() + "/share/sonobuilder/SPKRLIB";
  return Exists(path) ? path : "";
}

std::string DatabaseLocation::ReadPath() const {
  return from == From::kOwn && !Exists(path) ? starter : path;
}

std::string DatabaseLocation::Said() const {
  switch (from) {
    case From::kOption:
    case From::kCurrentFolder: return "";
    case From::kEnvironment: return "the driver database " + path + " (SONOBUILDER_DATABASE)";
    case From::kOwn:
      if (Exists(path)) return "the driver database " + path + " (yours: there is no SPKRLIB here)";
      return "the starter database " + starter + " (there is no SPKRLIB here; a stored driver goes to " + path +
             ", made from it)";
  }
  return "";
}

DatabaseLocation FindDatabase(const std::string& option) {
  if (!option.empty()) return {option, DatabaseLocation::From::kOption, ""};
  if (const std::string env = Env("SONOBUILDER_DATABASE"); !env.empty()) {
    return {env, DatabaseLocation::From::kEnvironment, ""};
  }
  // Without a database of the user's own or a starter one to make it from,
  // the current folder's is the one, whether there or not.
  const std::string own = OwnDatabase(), starter = StarterDatabase();
  if (Exists("SPKRLIB") || own.empty() || (!Exists(own) && starter.empty())) {
    return {"SPKRLIB", DatabaseLocation::From::kCurrentFolder, ""};
  }
  return {own, DatabaseLocation::From::kOwn, starter};
}

Status MakeOwnDatabase(const DatabaseLocation& location, std::string* said) {
  said->clear();
  if (location.from != DatabaseLocation::From::kOwn || Exists(location.path)) return Status::Ok();
  std::error_code ec;
  fs::create_directories(fs::path(location.path).parent_path(), ec);
  if (ec) return Status::Error("cannot make the folder of " + location.path + ": " + ec.message());
  bool made = false;
  Status status = ChangeFile(location.path, [&](std::string* bytes) {
    if (!bytes->empty()) return Status::Ok();  // another program made it first
    made = true;
    return ReadWholeFile(location.starter, bytes);
  });
  if (!status.ok()) return status;
  if (made) *said = "made " + location.path + " from the starter database " + location.starter;
  return Status::Ok();
}

}  // namespace sono
