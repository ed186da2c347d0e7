// POST /api/rank through the built server: the ranking sonosim --rank gives,
// each box opening as the design it names, refusals naming their field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sonoweb/test_server.h"

namespace sono {
namespace {

using nlohmann::json;

class RankApiTest : public testing::Test {
 protected:
  // A ranking goes through the whole database: on a busy machine, in a
  // sanitized build, it takes far longer than a single design.
  RankApiTest() : server_(ReadBytes(SONO_STARTER_DATABASE)), client_(server_.Client(120)) {}

  json Post(const std::string& path, const std::string& body, int want_status) {
    httplib::Result r = client_->Post(path.c_str(), body, "application/json");
    EXPECT_TRUE(r) << path;
    if (!r) return nullptr;
    EXPECT_EQ(want_status, r->status) << path << " " << body << "\n" << r->body.substr(0, 400);
    return json::parse(r->body, nullptr, false);
  }

  TestServer server_;
  std::unique_ptr<httplib::Client> client_;
};

json SonosimRank(std::vector<std::string> args) {
  args.insert(args.begin(), {SONO_BIN_DIR "/sonosim", "--rank", "--json", "--database", SONO_STARTER_DATABASE});
  int status = -1;
  const std::string out = RunToEnd(args, &status);
  EXPECT_EQ(0, status);
  return json::parse(out, nullptr, false);
}

// Two drivers of each record in at most 40 litres, 100 dB wanted at 40 Hz
// from 200 W: the same drivers in the same order with the same boxes, to the
// digit, as sonosim ranks them.
TEST_F(RankApiTest, RankingIsSonosims) {
  const json want = SonosimRank({"--max-vb-l", "40", "--spl-db", "100", "--at-hz", "40", "--input-power", "200",
                                 "--drivers", "2", "--mounting", "isobaric"});
  const json got = Post("/api/rank",
                        R"({"max_vb_l": 40, "spl_db": 100, "at_hz": 40, "input_power_w": 200,
                            "driver": {"drivers": 2, "mounting": "isobaric"}, "limit": 1000})",
                        200);
  ASSERT_TRUE(want.is_object() && got.is_object());
  ASSERT_EQ(want["drivers"].size(), got["drivers"].size());
  EXPECT_EQ(want["drivers"].size(), got["total"]);
  EXPECT_FALSE(got["more"].get<bool>());
  int ranked = 0;
  for (size_t i = 0; i < want["drivers"].size(); ++i) {
    json w = want["drivers"][i], g = got["drivers"][i];
    ranked += !w["rank"].is_null();
    ASSERT_EQ(w["boxes"].size(), g["boxes"].size());
    for (size_t b = 0; b < w["boxes"].size(); ++b) {
      EXPECT_EQ(w["boxes"][b]["design"].is_null(), g["boxes"][b]["request"].is_null());
      if (!w["boxes"][b]["design"].is_null()) {
        EXPECT_EQ(w["boxes"][b]["design"], g["boxes"][b]["request"]["design"]);
      }
      w["boxes"][b].erase("design");
      g["boxes"][b].erase("request");
    }
    EXPECT_EQ(w, g) << i;
  }
  EXPECT_EQ(ranked, got["ranked"]);
  EXPECT_GT(ranked, 50);
}

// Each box's request is the body of /api/simulate that opens it as a design:
// the design's true f3 is the box's.
TEST_F(RankApiTest, EachBoxOpensAsItsDesign) {
  const json got = Post("/api/rank", R"({"max_vb_ft3": 1.5, "f3_max_hz": 45, "input_power_w": 50, "find": "dayton"})",
                        200);
  ASSERT_TRUE(got.is_object());
  ASSERT_GT(got["drivers"].size(), 3u);
  for (size_t i = 0; i < 4; ++i) {
    for (const json& box : got["drivers"][i]["boxes"]) {
      const json design = Post("/api/simulate", box["request"].dump(), 200);
      EXPECT_EQ(box["f3_hz"], design["figures"]["f3_hz"]) << box.dump();
      EXPECT_EQ(box["request"]["driver"]["record"], got["drivers"][i]["record"]);
    }
  }
  // The other kinds, a radiator given under the design request's keys; a
  // bandpass's upper cut-off is its design's too.
  const json kinds = Post("/api/rank", R"({"max_vb_l": 60, "find": "dayton", "input_power_w": 50,
                                          "boxes": ["passive-radiator", "bandpass4", "bandpass6"], "pr_fs_hz": 20, "pr_qms": 6,
                                          "pr_vas_l": 40, "pr_sd_cm2": 500, "pr_xmax_mm": 15})",
                          200);
  ASSERT_TRUE(kinds.is_object());
  ASSERT_GT(kinds["drivers"].size(), 3u);
  int bandpass = 0;
  for (size_t i = 0; i < 4; ++i) {
    for (const json& box : kinds["drivers"][i]["boxes"]) {
      if (box["request"].is_null()) continue;
      const json design = Post("/api/simulate", box["request"].dump(), 200);
      EXPECT_EQ(box["f3_hz"], design["figures"]["f3_hz"]) << box.dump();
      if (box["box"] == "passive-radiator") {
        EXPECT_TRUE(box["f3_upper_hz"].is_null()) << box.dump();
      } else {
        EXPECT_EQ(box["f3_upper_hz"], design["figures"]["f3_upper_hz"]) << box.dump();
        ++bandpass;
      }
    }
  }
  EXPECT_EQ(8, bandpass);
  // Pages of the same order.
  const json second = Post("/api/rank", R"({"max_vb_ft3": 1.5, "f3_max_hz": 45, "input_power_w": 50,
                                           "find": "dayton", "offset": 2, "limit": 2})",
                           200);
  ASSERT_EQ(2u, second["drivers"].size());
  EXPECT_EQ(got["drivers"][2], second["drivers"][0]);
  EXPECT_TRUE(second["more"].get<bool>());
}

// A record's 8-bit texts are code page 437, as sonomain shows them: the
// list of drivers, a driver and the ranking name it alike, in UTF-8.
TEST(RecordNames, EveryRouteDecodesCodePage437) {
  TestDriver typed;
  typed.maker = "Kl\x81ger \x9c";  // "Klüger £" (Latin-1 would read "\u0081", "\u009c")
  typed.model = "W\xe1-8";          // "Wß-8" (Latin-1: "Wá-8")
  typed.comment = "\xb0 \x01";      // "░ ☺"
  TestServer server(Bytes(MakeRecord(typed)));
  std::unique_ptr<httplib::Client> client = server.Client(120);
  const auto get = [&](const char* path) {
    httplib::Result r = client->Get(path);
    EXPECT_TRUE(r && r->status == 200) << path;
    return r ? json::parse(r->body, nullptr, false) : json();
  };
  const json listed = get("/api/drivers?q=kl")["drivers"][0];
  const json one = get("/api/drivers/1");
  httplib::Result r = client->Post("/api/rank", R"({"find": "kl"})", "application/json");
  ASSERT_TRUE(r && r->status == 200);
  const json ranked = json::parse(r->body)["drivers"][0];
  for (const json& names : {listed, one, ranked}) {
    EXPECT_EQ("Kl\u00fcger \u00a3", names["manufacturer"]) << names;
    EXPECT_EQ("W\u00df-8", names["model"]) << names;
  }
  EXPECT_EQ("\u2591 \u263a", listed["comment"]);
  EXPECT_EQ("\u2591 \u263a", one["comment"]);
}

TEST_F(RankApiTest, RefusalsNameTheirField) {
  const struct {
    const char* body;
    const char* field;
    const char* error;
  } kCases[] = {
      {R"({"spl_db": 100})", "at_hz", "spl_db needs at_hz (the frequency the SPL is wanted at)"},
      {R"({"boxes": ["closed", "horn"]})", "boxes", "boxes holds \"horn\": the kinds are closed, vented, passive-radiator, bandpass4, bandpass6"},
      {R"({"boxes": "closed"})", "boxes", "boxes must be a list of kinds: \"closed\", \"vented\""},
      {R"({"max_vb_l": 40, "vb_ft3": 1})", "max_vb_ft3",
       "give the box volume once: max_vb_ft3, max_vb_l, vb_ft3 or vb_l"},
      {R"({"max_vb_ft3": 30})", "max_vb_ft3",
       "max_vb_ft3 30 is outside the boxes the design takes: above 0 to 20 ft^3 (566 litres)"},
      {R"({"by": "loud"})", "by", "by loud: f3, spl, size or flat"},
      {R"({"by": "size"})", "by", "by size needs a goal the smallest box must meet: f3_max_hz or spl_db"},
      {R"({"driver": {"record": 3}})", "driver.record", "driver.record is not a known field"},
      {R"({"driver": 2})", "driver", "driver must be an object"},
      {R"({"boxes": ["passive-radiator"]})", "boxes",
       "boxes passive-radiator needs the radiator: pr_fs_hz, pr_qms and pr_vas_l (or pr_mmp_g, pr_cmp_mm_per_n and "
       "pr_rmp_kg_s), pr_sd_cm2 and pr_xmax_mm"},
      {R"({"driver": {"mounting": "isobaric"}})", "driver.drivers", "driver.mounting and driver.wiring need driver.drivers 2"},
      {R"({"limit": 0})", "limit", "limit must be a whole number from 1 to 1000"},
      {R"({"order": 4})", "order", "order is not a known field"},
  };
  for (const auto& c : kCases) {
    const json e = Post("/api/rank", c.body, 400);
    EXPECT_EQ(c.field, e["field"]) << c.body;
    EXPECT_EQ(c.error, e["error"]) << c.body;
  }
}

}  // namespace
}  // namespace sono
