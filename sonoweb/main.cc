// sonoweb: the page and the API on the address of the options, until
// SIGINT or SIGTERM.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "records/locked_file.h"
#include "records/standard_output.h"
#include "records/version.h"
#include "sonoweb/options.h"
#include "sonoweb/server.h"

int main(int argc, char** argv) {
  sono::WatchStandardOutput("sonoweb");
  if (argc == 2 && std::string(argv[1]) == "--version") {
    printf("sonoweb (SONOBUILDER) %s\n", sono::kSuiteVersion);
    return 0;
  }
  sono::ServerOptions options;
  bool help = false;
  if (sono::Status status = sono::ParseWebOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &help);
      !status.ok()) {
    fprintf(stderr, "sonoweb: %s\n", status.message().c_str());
    return 2;
  }
  if (help) {
    fputs(sono::WebHelpText().c_str(), stdout);
    return 0;
  }
  // A write error is reported as one; a client gone away is not a reason to stop.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // Every thread leaves SIGINT and SIGTERM to the one that waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // What a large answer used goes back to the system once it is sent: the
  // workers share two allocator arenas instead of taking one each (up to
  // eight a core, each keeping what it once held), blocks of an answer's size
  // are mapped apart and unmapped when freed, and free memory at an arena's
  // end is returned beyond a fixed size (the allocator would otherwise raise
  // both limits to the largest block it has seen freed).
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
  sono::WebServer server(options);
  // A database that is not a file (a device such as /dev/null, a FIFO, a
  // folder) is refused now, not after the first store seemed to work.
  int database = -1;
  const std::string& database_path = server.database().path;
  if (sono::Status status = sono::OpenForReading(database_path, &database); !status.ok()) {
    fprintf(stderr, "sonoweb: cannot use %s as the driver database: %s\n", database_path.c_str(),
            status.message().c_str());
    return 1;
  }
  if (database >= 0) close(database);
  if (sono::Status status = server.Bind(); !status.ok()) {
    fprintf(stderr, "sonoweb: %s\n", status.message().c_str());
    return 1;
  }
  const std::string host = options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
  if (const std::string said = server.database().Said(); !said.empty()) printf("sonoweb: %s\n", said.c_str());
  // On an address others reach, the link holds the token that changes need.
  const std::string token = server.write_token().empty() ? "" : "?token=" + server.write_token();
  printf("sonoweb: open http://%s:%d/%s (database %s)\n", host.c_str(), server.port(), token.c_str(),
         server.database().path.c_str());
  fflush(stdout);
  std::thread waiter([&server, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.Stop();
  });
  sono::Status status = server.Run();
  // Run() also ends when listening fails; wake the waiter so it can be joined.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!status.ok()) {
    fprintf(stderr, "sonoweb: %s\n", status.message().c_str());
    return 1;
  }
  return 0;
}
