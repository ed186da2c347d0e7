#include "sonoweb/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <sys/random.h>

#include <cstdio>
#include <string_view>

#include "sonoweb/api.h"
#include "sonoweb/connections.h"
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

// The routes that change the database: a store and an alignment save.
bool ChangesDatabase(const httplib::Request& req) {
  if (req.method == "POST") return req.path == "/api/drivers";
  return req.method == "PUT" && req.path.starts_with("/api/drivers/") && req.path.ends_with("/alignment");
}

constexpr const char* kTokenCookie = "sonoweb_token";

// 32 hexadecimal digits from the system's random source.
std::string NewToken() {
  unsigned char bytes[16] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string token;
  for (unsigned char b : bytes) {
    token += "0123456789abcdef"[b >> 4];
    token += "0123456789abcdef"[b & 15];
  }
  return token;
}

// Compares in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

std::string CookieValue(const std::string& cookies, const std::string& name) {
  for (size_t at = 0; at < cookies.size();) {
    size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    std::string_view pair(cookies.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.starts_with(name + "=")) return std::string(pair.substr(name.size() + 1));
    at = end + 1;
  }
  return "";
}

// The request's body, read here rather than by the library so that a body
// sent in chunks is held to the same limit as one with its length.
using BodyHandler = std::function<void(const httplib::Request&, httplib::Response&, const std::string&)>;
httplib::Server::HandlerWithContentReader WithBody(BodyHandler handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& read) {
    auto too_large = [&] {
      res.set_header("Connection", "close");
      Send(req, res, ErrorResponse(413, "the request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes"));
    };
    const std::string length = req.get_header_value("Content-Length");
    if (!length.empty() && (length.size() > 18 || std::stoull(length) > kMaxBodyBytes)) return too_large();
    std::string body;
    bool over = false;
    const bool whole = read([&](const char* data, size_t size) {
      over = body.size() + size > kMaxBodyBytes;
      if (!over) body.append(data, size);
      return !over;
    });
    if (over) return too_large();
    if (!whole) {
      res.set_header("Connection", "close");
      return Send(req, res, ErrorResponse(400, "the request is malformed"));
    }
    ConnectionWatch::Answering();
    handler(req, res, body);
  };
}

// A route's answer is being made from here on (for the connection watch).
httplib::Server::Handler Answer(httplib::Server::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    ConnectionWatch::Answering();
    handler(req, res);
  };
}

}  // namespace

bool IsLoopback(const std::string& address) {
  if (address == "localhost" || address == "::1") return true;
  in_addr v4;
  return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

WebServer::WebServer(ServerOptions options)
    : options_(std::move(options)), database_(FindDatabase(options_.database)), http_(new httplib::Server) {
  if (!IsLoopback(options_.listen)) write_token_ = NewToken();
  http_->new_task_queue = [this] {
    watch_ = std::make_unique<ConnectionWatch>(port_, kWorkers);
    return watch_->NewTaskQueue();
  };
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->set_read_timeout(kReadTimeoutSeconds, 0);
  http_->set_write_timeout(kReadTimeoutSeconds, 0);
  http_->set_keep_alive_max_count(1000);
  http_->set_logger([](const httplib::Request&, const httplib::Response&) { ConnectionWatch::Answered(); });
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
    if (ChangesDatabase(req) &&
        !TokenGiven("", req.get_header_value("X-Sonoweb-Token"), CookieValue(req.get_header_value("Cookie"), kTokenCookie))) {
      Send(req, res, ErrorResponse(403, "this server is open to the network: a change of the database needs the "
                                        "token of the address sonoweb printed when it started (open that address)"));
      return httplib::Server::HandlerResponse::Handled;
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

  // A read route takes the database to read, a write route the one to change.
  auto reads = [this](ApiResponse (*route)(const std::string&, std::string_view)) {
    return WithBody([this, route](const httplib::Request& req, httplib::Response& res, const std::string& body) {
      Send(req, res, route(ReadableDatabase(), body));
    });
  };
  s.Get("/api/drivers", Answer([this](const httplib::Request& req, httplib::Response& res) {
    Send(req, res,
         ListDrivers(ReadableDatabase(), req.get_param_value("q"), req.get_param_value("offset"),
                     req.get_param_value("limit")));
  }));
  s.Get(R"(/api/drivers/([^/]+))", Answer([this](const httplib::Request& req, httplib::Response& res) {
    Send(req, res, GetDriver(ReadableDatabase(), req.matches[1].str()));
  }));
  s.Post("/api/drivers", WithBody([this](const httplib::Request& req, httplib::Response& res, const std::string& body) {
    std::string db;
    Status status = WritableDatabase(&db);
    Send(req, res, status.ok() ? StoreDriverRoute(db, body) : ErrorResponse(500, status.message()));
  }));
  s.Put(R"(/api/drivers/([^/]+)/alignment)",
        WithBody([this](const httplib::Request& req, httplib::Response& res, const std::string& body) {
          std::string db;
          Status status = WritableDatabase(&db);
          Send(req, res,
               status.ok() ? SaveAlignmentRoute(db, req.matches[1].str(), body) : ErrorResponse(500, status.message()));
        }));
  s.Post("/api/simulate", reads(Simulate));
  s.Post("/api/batch", reads(Batch));
  s.Post("/api/ideal", reads(Ideal));
  s.Post("/api/vent-lengths", reads(VentLengths));
  s.Post("/api/rank", reads(Rank));
  s.Get("/api/fields", Answer([](const httplib::Request& req, httplib::Response& res) { Send(req, res, Fields()); }));
  s.Post("/api/fit", WithBody([](const httplib::Request& req, httplib::Response& res, const std::string& body) {
    Send(req, res, FitRoute(body));
  }));
  const struct {
    const char* path;
    CurveKind kind;
  } kCurveFiles[] = {{"/api/frd", CurveKind::kResponse}, {"/api/zma", CurveKind::kImpedance}};
  for (const auto& file : kCurveFiles) {
    const CurveKind kind = file.kind;
    s.Post(file.path, WithBody([this, kind](const httplib::Request& req, httplib::Response& res, const std::string& body) {
      Send(req, res, CurveFileRoute(ReadableDatabase(), body, kind));
    }));
    s.Get(file.path, Answer([this, kind](const httplib::Request& req, httplib::Response& res) {
      Send(req, res, CurveFileRoute(ReadableDatabase(), req.get_param_value("request"), kind));
    }));
  }
  s.Get(R"(/[^/]*)", Answer([this](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = IsApi(req) ? nullptr : FindAsset(req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    // The address printed at the start gives the page the token in a cookie,
    // which the browser then sends with the page's changes.
    if (!write_token_.empty() && TokenGiven(req.get_param_value("token"), "", "")) {
      res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + write_token_ + "; Path=/; HttpOnly; SameSite=Strict");
    }
    SetStaticBody(req, res, asset->bytes, asset->content_type);
  }));
}

bool WebServer::TokenGiven(const std::string& token_param, const std::string& header, const std::string& cookie) const {
  if (write_token_.empty()) return true;
  for (const std::string* given : {&token_param, &header, &cookie}) {
    if (SameSecret(*given, write_token_)) return true;
  }
  return false;
}

Status WebServer::WritableDatabase(std::string* path) const {
  std::string said;
  if (Status status = MakeOwnDatabase(database_, &said); !status.ok()) return status;
  if (!said.empty()) {
    std::printf("sonoweb: %s\n", said.c_str());
    std::fflush(stdout);
  }
  *path = database_.path;
  return Status::Ok();
}

}  // namespace sono
