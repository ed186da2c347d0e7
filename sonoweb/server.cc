#include "sonoweb/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <string_view>

#include "sonoweb/api.h"
#include "sonoweb/assets.h"
#include "sonoweb/encoding.h"

namespace sono {

namespace {

// Enough workers that fifty clients at once each have one.
constexpr size_t kWorkers = 64;
constexpr time_t kReadTimeoutSeconds = 5;

void Send(const httplib::Request& req, httplib::Response& res, ApiResponse api) {
  res.status = api.status;
  if (!api.attachment.empty()) res.set_header("Content-Disposition", "attachment; filename=\"" + api.attachment + "\"");
  SetBody(req, res, std::move(api.body), api.content_type);
}

bool IsWrite(const httplib::Request& req) { return req.method != "GET" && req.method != "HEAD"; }

bool IsApi(const httplib::Request& req) { return req.path.rfind("/api/", 0) == 0; }

}  // namespace

WebServer::WebServer(ServerOptions options) : options_(std::move(options)), http_(new httplib::Server) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->set_read_timeout(kReadTimeoutSeconds, 0);
  http_->set_write_timeout(kReadTimeoutSeconds, 0);
  http_->set_keep_alive_max_count(1000);
  // Answers go out at once, not after the client's delayed acknowledgement.
  http_->set_tcp_nodelay(true);
  // The library listens with a queue of 5 connections; Bind() makes it longer,
  // so that many clients connecting at once are all taken.
  // Its default socket options share the port with any other server that
  // asks (SO_REUSEPORT); a second sonoweb on the port must be refused instead.
  http_->set_socket_options([this](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = sock;
  });
  Routes();
}

WebServer::~WebServer() = default;

Status WebServer::Bind() {
  if (options_.port == 0) {
    port_ = http_->bind_to_any_port(options_.listen);
    if (port_ < 0) return Status::Error("cannot listen on " + options_.listen);
  } else {
    if (!http_->bind_to_port(options_.listen, options_.port)) {
      return Status::Error("cannot listen on " + options_.listen + " port " + std::to_string(options_.port) +
                           " (is another program using it? choose one with --port)");
    }
    port_ = options_.port;
  }
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return Status::Ok();
}

Status WebServer::Run() {
  if (!http_->listen_after_bind()) return Status::Error("the server stopped listening");
  return Status::Ok();
}

void WebServer::Stop() { http_->stop(); }

bool WebServer::HostAllowed(const std::string& host) const {
  // A page elsewhere reaches this server by a name of its own that it makes
  // point here (DNS rebinding); an address typed as digits cannot be turned
  // that way. So the Host is "localhost" or an IP address, with our port:
  // 127.0.0.1 by default, the machine's address when --listen takes it.
  const std::string port = ":" + std::to_string(port_);
  if (host.size() <= port.size() || host.compare(host.size() - port.size(), port.size(), port) != 0) return false;
  const std::string name = host.substr(0, host.size() - port.size());
  if (name == "localhost") return true;
  unsigned char address[16];
  if (inet_pton(AF_INET, name.c_str(), address) == 1) return true;
  return name.size() > 2 && name.front() == '[' && name.back() == ']' &&
         inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1;
}

void WebServer::Routes() {
  httplib::Server& s = *http_;
  // Before any route: a Host that is not ours (DNS rebinding) and writes
  // from another origin never reach the API.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (!HostAllowed(host)) {
      Send(req, res, ErrorResponse(421, "this server answers only to http://" +
                                       (options_.listen == "::1" ? "[::1]" : options_.listen) + ":" +
                                       std::to_string(port_) + "/, not to the host \"" + host + "\""));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (IsWrite(req)) {
      const std::string origin = req.get_header_value("Origin");
      const std::string site = req.get_header_value("Sec-Fetch-Site");
      if ((!origin.empty() && origin != "http://" + host) || (site == "cross-site" || site == "same-site")) {
        Send(req, res, ErrorResponse(403, "changes are accepted only from this server's own page, not from " +
                                         (origin.empty() ? "another site" : origin)));
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
                   "frame-ancestors 'none'");
  });
  s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // A route's own refusal has its body (and so its type) already.
    if (!res.body.empty() || res.has_header("Content-Type")) return;
    std::string message = "there is no " + req.method + " " + req.path;
    if (res.status == 413) message = "the request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    if (res.status == 400) message = "the request is malformed";
    if (res.status == 405) message = req.method + " is not accepted here";
    Send(req, res, ErrorResponse(res.status, message));
  });
  s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    Send(req, res, ErrorResponse(500, "the server could not answer this request"));
  });

  const std::string& db = options_.database;
  s.Get("/api/drivers", [&db](const httplib::Request& req, httplib::Response& res) {
    Send(req, res,
         ListDrivers(db, req.get_param_value("q"), req.get_param_value("offset"), req.get_param_value("limit")));
  });
  s.Get(R"(/api/drivers/([^/]+))",
        [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, GetDriver(db, req.matches[1].str())); });
  s.Post("/api/drivers",
         [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, StoreDriverRoute(db, req.body)); });
  s.Put(R"(/api/drivers/([^/]+)/alignment)", [&db](const httplib::Request& req, httplib::Response& res) {
    Send(req, res, SaveAlignmentRoute(db, req.matches[1].str(), req.body));
  });
  s.Post("/api/simulate",
         [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, Simulate(db, req.body)); });
  s.Post("/api/batch", [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, Batch(db, req.body)); });
  s.Post("/api/ideal", [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, Ideal(db, req.body)); });
  s.Post("/api/vent-lengths",
         [&db](const httplib::Request& req, httplib::Response& res) { Send(req, res, VentLengths(db, req.body)); });
  s.Get("/api/fields", [](const httplib::Request& req, httplib::Response& res) { Send(req, res, Fields()); });
  s.Post("/api/fit", [](const httplib::Request& req, httplib::Response& res) { Send(req, res, FitRoute(req.body)); });
  const struct {
    const char* path;
    CurveKind kind;
  } kCurveFiles[] = {{"/api/frd", CurveKind::kResponse}, {"/api/zma", CurveKind::kImpedance}};
  for (const auto& file : kCurveFiles) {
    const CurveKind kind = file.kind;
    s.Post(file.path, [&db, kind](const httplib::Request& req, httplib::Response& res) {
      Send(req, res, CurveFileRoute(db, req.body, kind));
    });
    s.Get(file.path, [&db, kind](const httplib::Request& req, httplib::Response& res) {
      Send(req, res, CurveFileRoute(db, req.get_param_value("request"), kind));
    });
  }
  s.Get(R"(/[^/]*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = IsApi(req) ? nullptr : FindAsset(req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    SetStaticBody(req, res, asset->bytes, asset->content_type);
  });
}

}  // namespace sono
