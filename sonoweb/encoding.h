// How an answer's bytes go out. To a client on this machine they go as they
// are: compressing would cost more time than sending the bytes. Elsewhere
// they go gzipped at zlib's fastest level when the client accepts gzip, and
// as they are otherwise. The HTTP library's own compression (Brotli at its
// slowest, best level for every answer) is never used.
#ifndef SONOWEB_ENCODING_H_
#define SONOWEB_ENCODING_H_

#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sono {

// 127.0.0.0/8, ::1 and 127.x mapped into IPv6.
bool IsLoopbackAddress(const std::string& address);

// Whether an Accept-Encoding header takes gzip (not with q=0).
bool AcceptsGzip(std::string_view accept_encoding);

// The gzip stream of `bytes` at the fastest level.
std::string Gzip(std::string_view bytes);

// The answer's body and type, encoded for the client of `req`.
void SetBody(const httplib::Request& req, httplib::Response& res, std::string body, const char* content_type);
// The same for bytes that outlive the server (the page's files): not copied
// when they go out as they are.
void SetStaticBody(const httplib::Request& req, httplib::Response& res, std::string_view bytes,
                   const char* content_type);

}  // namespace sono

#endif  // SONOWEB_ENCODING_H_
