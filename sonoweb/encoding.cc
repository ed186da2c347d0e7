#include "sonoweb/encoding.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "sonoweb/connections.h"

namespace sono {

namespace {

// Bodies are handed to the library through a content provider of a known
// length, which it sends as they are; a plain body of a text or JSON type it
// would compress itself.
// A large answer, once sent, has its worker give its memory (and what was
// built on the way to it) back to the system, so that the server returns to
// its idle size; the allocator would keep it for that worker otherwise.
constexpr size_t kLargeAnswerBytes = 1 << 20;

void Provide(httplib::Response& res, std::shared_ptr<const std::string> owned, std::string_view bytes,
             const char* content_type) {
  res.set_content_provider(
      bytes.size(), content_type,
      [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
        sink.write(bytes.data() + offset, length);
        return true;
      },
      [owned = std::move(owned), size = bytes.size()](bool) mutable {
        owned.reset();
        if (size >= kLargeAnswerBytes) ConnectionWatch::GiveBackMemory();
      });
}

bool WantsGzip(const httplib::Request& req) {
  return !IsLoopbackAddress(req.remote_addr) && AcceptsGzip(req.get_header_value("Accept-Encoding"));
}

void SendGzipped(httplib::Response& res, std::string_view bytes, const char* content_type) {
  auto zipped = std::make_shared<const std::string>(Gzip(bytes));
  res.set_header("Content-Encoding", "gzip");
  Provide(res, zipped, *zipped, content_type);
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  unsigned char a[16];
  if (inet_pton(AF_INET, address.c_str(), a) == 1) return a[0] == 127;
  if (inet_pton(AF_INET6, address.c_str(), a) != 1) return false;
  static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::equal(a, a + 16, kLoopback) || (std::equal(a, a + 12, kMapped) && a[12] == 127);
}

bool AcceptsGzip(std::string_view header) {
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      return s;
    };
    const size_t semi = item.find(';');
    const std::string_view name = trim(item.substr(0, semi));
    if (name != "gzip" && name != "x-gzip") continue;
    if (semi == std::string_view::npos) return true;
    // "q=0", "q=0.0", "q=0.000" refuse it; any other weight takes it.
    std::string_view q = trim(item.substr(semi + 1));
    if (q.substr(0, 2) != "q=") return true;
    q.remove_prefix(2);
    return q.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  // 31: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void SetBody(const httplib::Request& req, httplib::Response& res, std::string body, const char* content_type) {
  res.set_header("Vary", "Accept-Encoding");
  if (WantsGzip(req)) return SendGzipped(res, body, content_type);
  auto owned = std::make_shared<const std::string>(std::move(body));
  Provide(res, owned, *owned, content_type);
}

void SetStaticBody(const httplib::Request& req, httplib::Response& res, std::string_view bytes,
                   const char* content_type) {
  res.set_header("Vary", "Accept-Encoding");
  if (WantsGzip(req)) return SendGzipped(res, bytes, content_type);
  Provide(res, nullptr, bytes, content_type);
}

}  // namespace sono
