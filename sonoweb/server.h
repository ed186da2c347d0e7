// sonoweb's HTTP server: the page's files and the JSON API over the model,
// for one user on this machine. Requests whose Host is not "localhost" or an
// IP address with the server's port are refused (a page elsewhere cannot
// reach it by DNS rebinding), and so are writes sent from another origin;
// on an address others reach, changes of the database also need a secret
// printed at the start. Bodies are limited in size and whole requests in
// time, and slow clients make room for new ones (sonoweb/connections.h), so
// no client can hold the workers.
#ifndef SONOWEB_SERVER_H_
#define SONOWEB_SERVER_H_

#include <memory>
#include <string>

#include "records/database_location.h"
#include "records/status.h"

namespace httplib {
class Server;
}

namespace sono {

constexpr int kDefaultPort = 8640;
constexpr size_t kMaxBodyBytes = 64 * 1024;

struct ServerOptions {
  std::string listen = "127.0.0.1";
  int port = kDefaultPort;  // 0: any free port
  std::string database;  // --database; "" when not given (see FindDatabase)
};

// Whether the address reaches this machine only (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& address);

class ConnectionWatch;

class WebServer {
 public:
  explicit WebServer(ServerOptions options);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address; port() is the port it got.
  Status Bind();
  int port() const { return port_; }
  // On an address others reach, the secret every change of the database
  // needs (empty on this machine's own address): in the header
  // X-Sonoweb-Token, or in the cookie that the page's address with
  // ?token=SECRET sets.
  const std::string& write_token() const { return write_token_; }
  // The database of the options, found as FindDatabase does.
  const DatabaseLocation& database() const { return database_; }
  // Serves until Stop() (from another thread or a signal handler's thread).
  Status Run();
  void Stop();

 private:
  void Routes();
  bool HostAllowed(const std::string& host) const;
  bool TokenGiven(const std::string& token_param, const std::string& header, const std::string& cookie) const;
  // The database to read now, and the one to change (made first from the
  // starter database when it is the user's own and not made yet).
  std::string ReadableDatabase() const { return database_.ReadPath(); }
  Status WritableDatabase(std::string* path) const;

  ServerOptions options_;
  DatabaseLocation database_;
  int port_ = 0;
  int listen_socket_ = -1;
  std::string write_token_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<ConnectionWatch> watch_;  // made when the server starts listening
};

}  // namespace sono

#endif  // SONOWEB_SERVER_H_
