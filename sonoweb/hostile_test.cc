// Hostile requests on raw sockets and hostile JSON: each is answered (or the
// connection closed) in bounded time, the server keeps serving, and the
// database is not changed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <sys/file.h>

#include <chrono>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "records/locked_file.h"
#include "sonoweb/server.h"
#include "sonoweb/test_server.h"

namespace sono {
namespace {

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `bytes` (as much as the server takes) and reads until the server
// closes or `limit` passes; returns what came back.
std::string Exchange(int port, const std::string& bytes, std::chrono::milliseconds limit, bool* closed) {
  const int fd = Connect(port);
  if (fd < 0) return "";
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + limit;
  *closed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      *closed = true;
      break;
    }
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

class HostileTest : public testing::Test {
 protected:
  HostileTest() : server_(ReadBytes(SONO_STARTER_DATABASE).substr(0, 20 * kRecordSize)) {}
  std::string Request(const std::string& method_path, const std::string& headers, const std::string& body) {
    return method_path + " HTTP/1.1\r\nHost: " + server_.host() + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  void ExpectStillServing() {
    ASSERT_TRUE(server_.alive());
    httplib::Result r = server_.Client()->Get("/api/drivers/1");
    ASSERT_TRUE(r);
    EXPECT_EQ(200, r->status);
  }
  TestServer server_;
};

TEST_F(HostileTest, BrokenHttpIsAnsweredOrClosed) {
  const std::string before = ReadBytes(server_.database());
  const std::string host = "Host: " + server_.host() + "\r\n";
  const std::string kCases[] = {
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello
      "GARBAGE\r\n\r\n",
      "GET /api/drivers\r\n\r\n",
      "GET /api/drivers HTTP/9.9\r\n" + host + "\r\n",
      "GET " + std::string(20000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
      "GET / HTTP/1.1\r\n" + host + "X: " + std::string(200000, 'b') + "\r\n\r\n",
      std::string("GET / HTTP/1.1\r\n") + host +
          [] {
            std::string many;
            for (int i = 0; i < 5000; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
            return many;
          }() +
          "\r\n",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Content-Length: 999999999999\r\n\r\n{",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n{\"driver\":",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nZZZ\r\nabc\r\n0\r\n\r\n",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + "ffffffffffffffff\r\nabc\r\n",
      "POST /api/drivers HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
          [] {
            std::string chunks;
            for (int i = 0; i < 20; ++i) chunks += "1000\r\n" + std::string(4096, ' ') + "\r\n";
            return chunks + "0\r\n\r\n";
          }(),
      "GET /%00%ff/../../etc/passwd HTTP/1.1\r\n" + host + "\r\n",
      "DELETE /api/drivers/1 HTTP/1.1\r\n" + host + "\r\n",
      std::string("GET /api/drivers HTTP/1.1\r\nHost: ") + server_.host() + "\r\nHost: evil.example\r\n\r\n",
  };
  for (const std::string& bytes : kCases) {
    bool closed = false;
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = Exchange(server_.port(), bytes, std::chrono::seconds(8), &closed);
    const auto took = std::chrono::steady_clock::now() - start;
    // Answered, or the connection closed: never left waiting.
    EXPECT_TRUE(closed || answer.find("\r\n\r\n") != std::string::npos) << bytes.substr(0, 60);
    EXPECT_LT(took, std::chrono::seconds(7)) << bytes.substr(0, 60);
    // Whatever is answered is not a success of a write.
    EXPECT_EQ(std::string::npos, answer.find(" 201 ")) << bytes.substr(0, 60);
    ASSERT_TRUE(server_.alive()) << bytes.substr(0, 60);
  }
  EXPECT_EQ(before, ReadBytes(server_.database()));
  ExpectStillServing();
}

TEST_F(HostileTest, HostileJsonIsRefusedWithAMessage) {
  const std::string before = ReadBytes(server_.database());
  const std::string kBodies[] = {
      std::string(30000, '[') + std::string(30000, ']'),
      "{\"driver\": " + std::string(20000, '{') + std::string(20000, '}') + "}",
      std::string("{\"driver\": {\"model\": \"a\0b\"}}", 26),
      "{\"driver\": {\"model\": \"\xff\xfe\", \"manufacturer\": \"x\"}}",
      R"({"driver": {"fs_hz": 1e999, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})",
      R"({"driver": {"fs_hz": NaN, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})",
      R"({"driver": {"record": 1e10}})",
      R"({"driver": {"record": -9223372036854775809}})",
      R"({"driver": {"record": 1}, "driver": {"record": 99999}})",
      R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2, "model": "m", "manufacturer": "\u0000"}})",
      "{} {}",
      "null",
      std::string(60000, ' '),
  };
  std::unique_ptr<httplib::Client> client = server_.Client();
  for (const std::string& body : kBodies) {
    for (const char* path : {"/api/simulate", "/api/ideal", "/api/vent-lengths", "/api/drivers"}) {
      httplib::Result r = client->Post(path, body, "application/json");
      ASSERT_TRUE(r) << path << " " << body.substr(0, 60);
      EXPECT_GE(r->status, 400) << path << " " << body.substr(0, 60);
      EXPECT_LT(r->status, 500) << path << " " << body.substr(0, 60) << "\n" << r->body;
      const nlohmann::json answer = nlohmann::json::parse(r->body, nullptr, false);
      EXPECT_TRUE(answer.is_object() && answer["error"].is_string()) << r->body;
    }
    httplib::Result put = client->Put("/api/drivers/1/alignment", body, "application/json");
    ASSERT_TRUE(put);
    EXPECT_GE(put->status, 400);
    EXPECT_LT(put->status, 500);
  }
  EXPECT_EQ(before, ReadBytes(server_.database()));
  ExpectStillServing();
}

TEST_F(HostileTest, IdleConnectionsDoNotHoldUpOthers) {
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(Connect(server_.port()));
  // Half a request on some of them.
  for (size_t i = 0; i < idle.size(); i += 2) {
    const std::string part =
        "POST /api/simulate HTTP/1.1\r\nHost: " + server_.host() + "\r\nContent-Length: 50\r\n\r\n{";
    send(idle[i], part.data(), part.size(), MSG_NOSIGNAL);
  }
  const auto start = std::chrono::steady_clock::now();
  ExpectStillServing();
  // Held up, it would wait out the idle ones' 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  for (int fd : idle) close(fd);
}

// Slow clients, more of them than the server has workers, each with half a
// request: a new client is answered at once (well before their 5 seconds
// are up), and one that trickles a request a byte at a time is cut off after
// those 5 seconds, though each byte comes long before a read would time out.
TEST_F(HostileTest, SlowClientsAreCutOffAndMakeRoomForNewOnes) {
  std::vector<int> slow;
  const std::string part = "GET /api/fields HTTP/1.1\r\nHost: " + server_.host() + "\r\n";
  for (int i = 0; i < 70; ++i) {
    slow.push_back(Connect(server_.port()));
    send(slow.back(), part.data(), part.size(), MSG_NOSIGNAL);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all of them taken in
  std::unique_ptr<httplib::Client> probe = server_.Client(3);
  for (int i = 0; i < 3; ++i) {
    httplib::Result r = probe->Get("/api/drivers/1");
    ASSERT_TRUE(r) << "probe " << i << " not answered: " << httplib::to_string(r.error());
    EXPECT_EQ(200, r->status);
  }
  for (int fd : slow) close(fd);

  const int trickle = Connect(server_.port());
  const std::string request = part + "X-Slow: " + std::string(60, 'a') + "\r\n\r\n";
  size_t sent = 0;
  bool cut = false;
  const auto start = std::chrono::steady_clock::now();
  while (sent < request.size() && !cut) {
    cut = send(trickle, request.data() + sent, 1, MSG_NOSIGNAL) != 1;
    ++sent;
    pollfd p{trickle, POLLIN, 0};
    if (poll(&p, 1, 400) > 0) {
      char c;
      cut = cut || recv(trickle, &c, 1, 0) <= 0;
    }
  }
  close(trickle);
  EXPECT_TRUE(cut) << "the whole request was taken, byte by byte";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ExpectStillServing();
}

// A body sent in chunks is held to the limit as one with its length.
TEST_F(HostileTest, AChunkedBodyOverTheLimitIs413) {
  auto chunked = [&](const std::string& body) {
    std::ostringstream size;
    size << std::hex << body.size();
    return "POST /api/simulate HTTP/1.1\r\nHost: " + server_.host() +
           "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n" + size.str() + "\r\n" + body +
           "\r\n0\r\n\r\n";
  };
  // The status line of the answer, the connection kept open for writing.
  auto status_line = [&](const std::string& request) {
    const int fd = Connect(server_.port());
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (answer.find("\r\n") == std::string::npos && poll(&p, 1, 8000) > 0) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
  };
  EXPECT_EQ("HTTP/1.1 413 Payload Too Large", status_line(chunked(std::string(kMaxBodyBytes + 1, ' '))));
  EXPECT_EQ("HTTP/1.1 200 OK", status_line(chunked(R"({"driver": {"record": 1}})")));
  ExpectStillServing();
}

// Writes behind a lock another program holds wait its five seconds side by
// side, not one after another.
TEST_F(HostileTest, WritesBehindAHeldLockWaitFiveSecondsInAll) {
  const std::string lock_path = LockFilePath(server_.database());
  const int held = open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  const std::string before = ReadBytes(server_.database());
  constexpr int kWrites = 8;
  std::vector<std::thread> writers;
  std::vector<int> status(kWrites, 0);
  std::vector<std::string> body(kWrites);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kWrites; ++i) {
    writers.emplace_back([&, i] {
      httplib::Result r = server_.Client(30)->Post(
          "/api/drivers",
          R"({"driver": {"manufacturer": "WAIT", "model": "W)" + std::to_string(i) +
              R"(", "fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})",
          "application/json");
      if (r) status[i] = r->status, body[i] = r->body;
    });
  }
  for (std::thread& t : writers) t.join();
  const auto took = std::chrono::steady_clock::now() - start;
  close(held);
  unlink(lock_path.c_str());
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_GE(status[i], 400) << i;
    EXPECT_NE(std::string::npos, body[i].find("is busy: another program is changing it")) << body[i];
  }
  // Two waits one after another would take twice the lock's wait.
  EXPECT_LT(took, 2 * kLockWait);
  EXPECT_EQ(before, ReadBytes(server_.database()));
}

// On an address others reach, reading stays open and changes need the token
// of the printed address: in a header, or in the cookie the address sets.
TEST(NetworkServer, ChangesNeedTheTokenOfThePrintedAddress) {
  TestServer server(ReadBytes(SONO_STARTER_DATABASE).substr(0, 20 * kRecordSize), {"--listen", "0.0.0.0"});
  const size_t at = server.printed().find("/?token=");
  ASSERT_NE(std::string::npos, at) << server.printed();
  const std::string token = server.printed().substr(at + 8, 32);
  EXPECT_EQ(" (database " + server.database() + ")", server.printed().substr(at + 40));
  std::unique_ptr<httplib::Client> client = server.Client();
  const std::string store = R"({"driver": {"manufacturer": "NET", "model": "N1", "fs_hz": 30, "qts": 0.4,
                                           "vas_ft3": 3, "xmax_in": 0.2}})";
  const std::string align = R"({"design": {"order": 4, "vb_ft3": 1.2, "fb_hz": 40}})";
  const std::string before = ReadBytes(server.database());

  EXPECT_EQ(200, client->Get("/api/drivers/1")->status);
  EXPECT_EQ(200, client->Post("/api/simulate", R"({"driver": {"record": 1}})", "application/json")->status);
  const struct {
    const char* what;
    httplib::Headers headers;
  } kRefused[] = {
      {"no token", {}},
      {"a wrong token", {{"X-Sonoweb-Token", std::string(32, '0')}}},
      {"a wrong cookie", {{"Cookie", "sonoweb_token=" + token.substr(0, 31)}}},
  };
  for (const auto& c : kRefused) {
    httplib::Result r = client->Post("/api/drivers", c.headers, store, "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(403, r->status) << c.what;
    EXPECT_EQ(403, client->Put("/api/drivers/1/alignment", c.headers, align, "application/json")->status) << c.what;
  }
  EXPECT_EQ(before, ReadBytes(server.database()));

  EXPECT_EQ(201, client->Post("/api/drivers", {{"X-Sonoweb-Token", token}}, store, "application/json")->status);
  // The page opened from the printed address gets the token as a cookie.
  httplib::Result page = client->Get("/?token=" + token);
  ASSERT_TRUE(page);
  const std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_EQ("sonoweb_token=" + token + "; Path=/; HttpOnly; SameSite=Strict", cookie);
  EXPECT_EQ(200, client->Put("/api/drivers/1/alignment", {{"Cookie", cookie.substr(0, cookie.find(';'))}}, align,
                             "application/json")
                     ->status);
  EXPECT_EQ(before.size() + kRecordSize, ReadBytes(server.database()).size());
}

TEST(NetworkServer, ADatabaseThatIsNoFileIsRefusedAtTheStart) {
  int status = 0;
  const std::string out = RunToEnd(
      {"/bin/sh", "-c", std::string(SONO_BIN_DIR) + "/sonoweb --port 0 --database /dev/null 2>&1"}, &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ("sonoweb: cannot use /dev/null as the driver database: it is a device, not a file\n", out);
}

}  // namespace
}  // namespace sono
