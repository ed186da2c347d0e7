// The API's routes as functions of the request: a status and a JSON body.
// The HTTP server only routes to them, so tests and the fuzzer call exactly
// what a client reaches.
#ifndef SONOWEB_API_H_
#define SONOWEB_API_H_

#include <string>
#include <string_view>
#include <utility>

#include "records/curve_file.h"

namespace sono {

struct ApiResponse {
  ApiResponse() = default;
  ApiResponse(int status_code, std::string json) : status(status_code), body(std::move(json)) {}

  int status = 200;
  std::string body;  // JSON unless content_type says otherwise
  const char* content_type = "application/json";
  std::string attachment;  // a file name: the body is a file to save under it
};

// GET /api/drivers?q=TEXT&offset=N&limit=M: {"drivers": [record, ...],
// "total": MATCHES, "offset": N, "more": BOOL}, deleted ones left out; at most
// M (default 50, at most 500) from the Nth match on (default 0).
constexpr int kDefaultDriverLimit = 50;
constexpr int kMaxDriverLimit = 500;
ApiResponse ListDrivers(const std::string& database, const std::string& query, std::string_view offset = {},
                        std::string_view limit = {});

// POST /api/batch: {"requests": [{"route": "simulate" | "vent-lengths" |
// "ideal", "body": {...}}, ...]} in; {"answers": [{"status": S, "body":
// {...}}, ...]} out, each answer what its route alone gives. At most
// kMaxBatchRequests requests.
constexpr size_t kMaxBatchRequests = 64;
ApiResponse Batch(const std::string& database, std::string_view body);
// GET /api/drivers/N: the record, 404 when the file does not hold it.
ApiResponse GetDriver(const std::string& database, std::string_view number);
// POST /api/simulate: {"driver": {...}, "design": {...}} in; sonosim --json's
// object, with the plots' figures, out.
ApiResponse Simulate(const std::string& database, std::string_view body);
// POST /api/ideal: {"driver": {...}} in; EBP, suggested order, the ideal
// vented alignment and the first-pass defaults out.
ApiResponse Ideal(const std::string& database, std::string_view body);
// POST /api/vent-lengths: as /api/simulate, for a vented order; the box
// dimensions and the nine pipe sizes out.
ApiResponse VentLengths(const std::string& database, std::string_view body);
// POST /api/drivers: {"driver": {typed values, manufacturer, model,
// comment}} stored as a new record; 201 with the record.
ApiResponse StoreDriverRoute(const std::string& database, std::string_view body);
// PUT /api/drivers/N/alignment: {"design": {...}} (and the driver's dual
// mounting) simulated on record N and saved as its alignment.
ApiResponse SaveAlignmentRoute(const std::string& database, std::string_view number, std::string_view body);

// POST /api/fit: one or two impedance curves (ZMA texts) of a measured
// driver, with the added mass or the box of the second, in; the fitted
// parameters, the driver as /api/simulate takes it, and each curve measured
// and as the fit's model has it, out (see the README's API section).
ApiResponse FitRoute(std::string_view body);

// POST /api/frd and /api/zma (or GET with the body as ?request=JSON): the
// request of /api/simulate; the design's response or impedance file on 10
// Hz to 20 kHz at 24 points an octave, as text/plain to save.
ApiResponse CurveFileRoute(const std::string& database, std::string_view body, CurveKind kind);

// POST /api/rank: the ranking's constraints and goal in (see the README's
// API section); every driver of the database in its best box of each kind
// allowed, ranked, out: at most `limit` (default kDefaultRankLimit, at most
// kMaxRankLimit) from the `offset`th on, each box with the /api/simulate
// body that opens it as a design.
constexpr int kDefaultRankLimit = 100;
constexpr int kMaxRankLimit = 1000;
ApiResponse Rank(const std::string& database, std::string_view body);

// GET /api/fields: every field a request may hold, as the page builds its
// form from them: {"fields": [{"id", "name", "unit", "type", "min", "max",
// "min_excluded", "absent", "enclosures", "choices"}, ...]}.
ApiResponse Fields();

// {"error": MESSAGE, "field": null} with `status`.
ApiResponse ErrorResponse(int status, const std::string& message);

// {"error": MESSAGE, "field": FIELD} with status 400: the request is refused.
struct RequestError;
ApiResponse Refused(const RequestError& e);

}  // namespace sono

#endif  // SONOWEB_API_H_
