// Hostile requests on raw sockets and hostile JSON: each is answered (or the
// connection closed) in bounded time, the server keeps serving, and the
// database is not changed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <nlohmann/json.hpp>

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
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace sono
