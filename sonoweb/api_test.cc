// The API through the built server: every route with its answers and its
// refusals, the Host and Origin checks, and the numbers against sonosim's.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "model/analysis.h"
#include "model/impedance_fit.h"
#include "records/curve_file.h"
#include "records/driver_record.h"
#include "testing/impedance_sweep.h"
#include "sonoweb/test_server.h"

namespace sono {
namespace {

using nlohmann::json;

const char kTypedDriver[] = R"("fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "qes": 0.44, "qms": 4.4, "xmax_in": 0.2)";
const std::vector<std::string> kTypedArgs = {"--fs",  "30",   "--qts", "0.4", "--vas-ft3", "3",
                                             "--qes", "0.44", "--qms", "4.4", "--xmax-in", "0.2"};

std::string Starter() { return ReadBytes(SONO_STARTER_DATABASE); }

json Sonosim(std::vector<std::string> args) {
  args.insert(args.begin(), SONO_BIN_DIR "/sonosim");
  int status = -1;
  const std::string out = RunToEnd(args, &status);
  EXPECT_EQ(0, status) << out;
  return json::parse(out, nullptr, false);
}

httplib::Headers Host(const std::string& host) { return {{"Host", host}}; }

class ApiTest : public testing::Test {
 protected:
  ApiTest() : server_(Starter()), client_(server_.Client()) {}

  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_->Post(path.c_str(), body, "application/json");
  }
  json PostJson(const std::string& path, const std::string& body, int want_status) {
    httplib::Result r = Post(path, body);
    EXPECT_TRUE(r) << path;
    if (!r) return nullptr;
    EXPECT_EQ(want_status, r->status) << path << " " << body << "\n" << r->body;
    EXPECT_EQ("application/json", r->get_header_value("Content-Type"));
    return json::parse(r->body, nullptr, false);
  }
  std::string Database() const { return ReadBytes(server_.database()); }

  TestServer server_;
  std::unique_ptr<httplib::Client> client_;
};

// Every number of sonosim's JSON, also in the answer, as the same single.
void ExpectSameNumbers(const json& want, const json& got, const std::string& where) {
  if (want.is_object()) {
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (it->is_string()) continue;  // texts (a record's maker and model) are not compared
      ASSERT_TRUE(got.contains(it.key())) << where << "." << it.key();
      ExpectSameNumbers(*it, got[it.key()], where + "." + it.key());
    }
  } else if (want.is_array()) {
    ASSERT_EQ(want.size(), got.size()) << where;
    for (size_t i = 0; i < want.size(); ++i) ExpectSameNumbers(want[i], got[i], where + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(want, got) << where;
  }
}

TEST_F(ApiTest, SimulateGivesSonosimsNumbers) {
  const struct {
    std::string body;
    std::vector<std::string> args;
  } kCases[] = {
      {std::string("{\"driver\": {") + kTypedDriver + "}}", {}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 2, \"vb_ft3\": 1.5}}",
       {"--order", "2", "--vb", "1.5"}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 3, \"eq_frequency_hz\": 40}}",
       {"--order", "3", "--eq-frequency", "40"}},
      {std::string("{\"driver\": {") + kTypedDriver +
           "}, \"design\": {\"order\": 3.5, \"eq_damping\": 0.7, \"eq_frequency_hz\": 35}}",
       {"--order", "3.5", "--eq-damping", "0.7", "--eq-frequency", "35"}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 4, \"vb_ft3\": 3, \"fb_hz\": 30}}",
       {"--order", "4", "--vb", "3", "--fb", "30"}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 5, \"fb_hz\": 25}}",
       {"--order", "5", "--fb", "25"}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 6}}", {"--order", "6"}},
      {R"({"driver": {"fs_hz": 25, "qts": 0.35, "vas_l": 120, "xmax_mm": 6, "re_ohm": 3.6, "power_w": 150}})",
       {"--fs", "25", "--qts", "0.35", "--vas-l", "120", "--xmax-mm", "6", "--re", "3.6", "--power", "150"}},
      {R"({"driver": {"record": 3, "drivers": 2, "mounting": "isobaric", "wiring": "series"},
           "design": {"order": 6, "vb_ft3": 2.5}})",
       {"--record", "3", "--drivers", "2", "--mounting", "isobaric", "--wiring", "series", "--order", "6", "--vb",
        "2.5"}},
      {std::string("{\"driver\": {") + kTypedDriver + "}, \"design\": {\"order\": 4, \"vb_l\": 70, \"fb_hz\": 32}}",
       {"--order", "4", "--vb-l", "70", "--fb", "32"}},
      {R"({"driver": {"record": 7, "drivers": 2, "mounting": "push-pull"}})",
       {"--record", "7", "--drivers", "2", "--mounting", "push-pull"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = c.args;
    if (c.body.find("\"record\"") == std::string::npos) {
      args.insert(args.begin(), kTypedArgs.begin(), kTypedArgs.end());
      if (c.body.find("vas_l") != std::string::npos) args.assign(c.args.begin(), c.args.end());
    } else {
      args.push_back("--database");
      args.push_back(server_.database());
    }
    args.push_back("--json");
    const json want = Sonosim(args);
    const json got = PostJson("/api/simulate", c.body, 200);
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(want.is_object());
    ASSERT_EQ(191u, got["results"].size());
    ExpectSameNumbers(want, got, "");
  }
}

TEST_F(ApiTest, SimulateFiguresAreThosePlotsShow) {
  // A vented box whose response shelves: the -3 dB point is one below the
  // first whole hertz where the rounded response is at most -2.5 dB.
  const json got = PostJson("/api/simulate", std::string("{\"driver\": {") + kTypedDriver + "}}", 200);
  float three_db = 0, ten_db = 0, hump = 0;
  for (const json& row : got["results"]) {
    const float f = row["frequency_hz"].get<float>(), r = row["response_db"].get<float>();
    if (r <= -2.5f) three_db = f - 1;
    if (r <= -9.5f) ten_db = f - 1;
    if (r >= 0) hump = std::max(hump, r);
  }
  EXPECT_EQ(three_db, got["figures"]["minus_3db_hz"].get<float>());
  EXPECT_EQ(ten_db, got["figures"]["minus_10db_hz"].get<float>());
  EXPECT_EQ(hump, got["figures"]["hump_db"].get<float>());
}

TEST_F(ApiTest, IdealGivesSonosimsAlignmentAndTheSuggestion) {
  const json want = Sonosim({"--fs", "30", "--qts", "0.4", "--vas-ft3", "3", "--qes", "0.5", "--qms", "4.4",
                             "--xmax-in", "0.2", "--ideal", "--json"});
  const json got =
      PostJson("/api/ideal",
               R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "qes": 0.5, "qms": 4.4, "xmax_in": 0.2}})", 200);
  ExpectSameNumbers(want, got["ideal"], "ideal");
  // Fs 30 and Qes 0.5: EBP 60, a 4th-order system; Qes 0.6: 50, 2nd.
  EXPECT_EQ(60, got["ebp"]);
  EXPECT_EQ("4th", got["suggested_order"]);
  EXPECT_EQ(4, got["defaults"]["order"]);
  EXPECT_FLOAT_EQ(0.75f * got["ideal"]["fb_hz"].get<float>(), got["defaults"]["fb_hz_order6"].get<float>());
  const json second =
      PostJson("/api/ideal", R"({"driver": {"fs_hz": 30, "qes": 0.6, "qms": 4.4, "vas_ft3": 3, "xmax_in": 0.2}})", 200);
  EXPECT_EQ(50, second["ebp"]);
  EXPECT_EQ("2nd", second["suggested_order"]);
}

TEST_F(ApiTest, DriversAreSearchedByMakerAndModelWithoutDeletedOnes) {
  // Record 2 deleted as sonomain deletes: its model begins with DELETE.
  std::string bytes = Database();
  const size_t count = bytes.size() / kRecordSize;
  std::array<uint8_t, kRecordSize> raw;
  std::copy_n(bytes.begin() + kRecordSize, kRecordSize, raw.begin());
  DriverRecord second(raw);
  const std::string maker = second.Text(TextField::kManufacturer);
  second.SetText(TextField::kModelNumber, "DELETED");
  std::copy_n(second.bytes().begin(), kRecordSize, bytes.begin() + kRecordSize);
  WriteBytes(server_.database(), bytes);

  // Every record but the deleted one, 50 at a time, in record order.
  std::vector<int> listed;
  for (int offset = 0;;) {
    httplib::Result page = client_->Get("/api/drivers?offset=" + std::to_string(offset));
    ASSERT_TRUE(page);
    const json answer = json::parse(page->body);
    EXPECT_EQ(count - 1, answer["total"]);
    EXPECT_EQ(offset, answer["offset"]);
    ASSERT_LE(answer["drivers"].size(), 50u);
    for (const json& d : answer["drivers"]) listed.push_back(d["record"]);
    offset += static_cast<int>(answer["drivers"].size());
    EXPECT_EQ(offset < static_cast<int>(count - 1), answer["more"]);
    if (!answer["more"]) break;
  }
  ASSERT_EQ(count - 1, listed.size());
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), 2));
  httplib::Result three = client_->Get("/api/drivers?offset=1&limit=3");
  ASSERT_TRUE(three);
  const json page = json::parse(three->body)["drivers"];
  ASSERT_EQ(3u, page.size());
  EXPECT_EQ(3, page[0]["record"]);  // the second match: record 2 is deleted
  for (const char* bad : {"limit=0", "limit=501", "limit=x", "offset=-1", "offset=1.5"}) {
    httplib::Result r = client_->Get(std::string("/api/drivers?") + bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(400, r->status) << bad;
    EXPECT_EQ(std::string(bad).substr(0, std::string(bad).find('=')), json::parse(r->body)["field"]) << bad;
  }

  // Words in any order and case, each in the maker or the model.
  httplib::Result found = client_->Get("/api/drivers?q=830657%20PEERLESS");
  ASSERT_TRUE(found);
  const json one = json::parse(found->body)["drivers"];
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ("SDS-P830657", one[0]["model"]);
  EXPECT_EQ(1, one[0]["record"]);
  httplib::Result none = client_->Get("/api/drivers?q=nosuchmaker");
  ASSERT_TRUE(none);
  EXPECT_EQ(0u, json::parse(none->body)["drivers"].size());

  // A search after the file changed sees the change: record 1 deleted in
  // place (same size), then the file replaced by one record fewer.
  std::array<uint8_t, kRecordSize> first_raw;
  std::copy_n(bytes.begin(), kRecordSize, first_raw.begin());
  DriverRecord first(first_raw);
  first.SetText(TextField::kModelNumber, "DELETED");
  std::copy_n(first.bytes().begin(), kRecordSize, bytes.begin());
  WriteBytes(server_.database(), bytes);
  found = client_->Get("/api/drivers?q=830657%20PEERLESS");
  ASSERT_TRUE(found);
  EXPECT_EQ(0, json::parse(found->body)["total"]);
  bytes.resize(bytes.size() - kRecordSize);
  WriteBytes(server_.database(), bytes);
  httplib::Result all = client_->Get("/api/drivers");
  ASSERT_TRUE(all);
  EXPECT_EQ(count - 3, json::parse(all->body)["total"]);
  (void)maker;
}

// A database cut short is listed by its whole records with the problem
// named; a record whose numbers cannot be designed with says why.
TEST_F(ApiTest, APartialRecordAndUnusableNumbersAreNamed) {
  std::string bytes = Database().substr(0, 1000);
  bytes.replace(kRecordSize + 40, 4, std::string("\x00\x00\x80\x82", 4));  // record 2: Fs -2
  WriteBytes(server_.database(), bytes);
  httplib::Result all = client_->Get("/api/drivers");
  ASSERT_TRUE(all);
  const json answer = json::parse(all->body);
  EXPECT_EQ(server_.database() + " ends in a partial record of 35 bytes", answer["problem"]);
  ASSERT_EQ(5u, answer["drivers"].size());
  EXPECT_FALSE(answer["drivers"][0].contains("unusable"));
  EXPECT_EQ("Cannot simulate: Fs must be above 0 (it is -2).", answer["drivers"][1]["unusable"]);
}

TEST_F(ApiTest, OneDriverByNumber) {
  httplib::Result r = client_->Get("/api/drivers/1");
  ASSERT_TRUE(r);
  EXPECT_EQ(200, r->status);
  const json d = json::parse(r->body);
  EXPECT_EQ("SDS-P830657", d["model"]);
  EXPECT_EQ(44.75, d["fs_hz"]);
  EXPECT_EQ(4, d["alignment"]["order"]);
  for (const char* path : {"/api/drivers/0", "/api/drivers/999", "/api/drivers/abc", "/api/drivers/-1",
                           "/api/drivers/1x", "/api/drivers/99999999999999999999"}) {
    httplib::Result missing = client_->Get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(404, missing->status) << path;
    EXPECT_TRUE(json::parse(missing->body).contains("error")) << path;
  }
}

TEST_F(ApiTest, BadRequestsNameTheirFieldAndChangeNothing) {
  const std::string before = Database();
  const std::string typed = std::string("{\"driver\": {") + kTypedDriver + "}";
  const struct {
    const char* path;
    std::string body;
    const char* field;  // nullptr: the body as a whole
  } kCases[] = {
      {"/api/simulate", "{\"driver\": ", nullptr},
      {"/api/simulate", "[1, 2]", nullptr},
      {"/api/simulate", "", nullptr},
      {"/api/simulate", "{}", "driver"},
      {"/api/simulate", R"({"driver": 3})", "driver"},
      {"/api/simulate", R"({"driver": {"qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.fs_hz"},
      {"/api/simulate", R"({"driver": {"fs_hz": "30", "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.fs_hz"},
      {"/api/simulate", R"({"driver": {"fs_hz": -30, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.fs_hz"},
      {"/api/simulate", R"({"driver": {"fs_hz": 1e39, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.fs_hz"},
      {"/api/simulate", R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3}})", "driver.xmax_in"},
      {"/api/simulate", R"({"driver": {"fs_hz": 30, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.qts"},
      {"/api/simulate", R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "vas_l": 85, "xmax_in": 0.2}})",
       "driver.vas_l"},
      {"/api/simulate", R"({"driver": {"record": 1, "fs_hz": 30}})", "driver.record"},
      {"/api/simulate", R"({"driver": {"record": 1.5}})", "driver.record"},
      {"/api/simulate", R"({"driver": {"record": 30000}})", "driver.record"},
      {"/api/simulate", R"({"driver": {"record": 1, "mounting": "isobaric"}})", "driver.drivers"},
      {"/api/simulate", R"({"driver": {"record": 1, "drivers": 3}})", "driver.drivers"},
      {"/api/simulate", R"({"driver": {"record": 1, "drivers": 2, "wiring": "both"}})", "driver.wiring"},
      {"/api/simulate", R"({"driver": {"record": 1, "colour": 1}})", "driver.colour"},
      {"/api/simulate", typed + R"(, "design": {"order": 7}})", "design.order"},
      {"/api/simulate", typed + R"(, "design": {"order": 1.9}})", "design.order"},
      // Only the six orders are designs; 4.7 would be taken as vented.
      {"/api/simulate", typed + R"(, "design": {"order": 4.7}})", "design.order"},
      {"/api/simulate", typed + R"(, "design": {"order": 2.5}})", "design.order"},
      {"/api/vent-lengths", typed + R"(, "design": {"order": 4.7}})", "design.order"},
      {"/api/simulate", typed + R"(, "design": {"vb_ft3": 20.1}})", "design.vb_ft3"},
      {"/api/simulate", typed + R"(, "design": {"vb_ft3": -1}})", "design.vb_ft3"},
      {"/api/simulate", typed + R"(, "design": {"vb_ft3": 0}})", "design.vb_ft3"},
      {"/api/simulate", typed + R"(, "design": {"fb_hz": 9.9}})", "design.fb_hz"},
      {"/api/simulate", typed + R"(, "design": {"fb_hz": 150.5}})", "design.fb_hz"},
      {"/api/simulate", typed + R"(, "design": {"order": 6, "eq_damping": 1.81}})", "design.eq_damping"},
      {"/api/simulate", typed + R"(, "design": {"order": 5, "eq_frequency_hz": 4}})", "design.eq_frequency_hz"},
      {"/api/simulate", typed + R"(, "design": {"vb": 2}})", "design.vb"},
      {"/api/simulate", typed + R"(, "design": {"vb_l": 570}})", "design.vb_l"},
      {"/api/simulate", typed + R"(, "design": {"vb_l": 50, "vb_ft3": 2}})", "design.vb_l"},
      {"/api/simulate", typed + R"(, "design": {"order": 4, "eq_frequency_hz": 30}})", "design.eq_frequency_hz"},
      {"/api/simulate", typed + R"(, "design": {"order": 5, "eq_damping": 0.5}})", "design.eq_damping"},
      {"/api/simulate",
       R"({"driver": {"fs_hz": 30, "qts": 0.5, "qes": 0.44, "qms": 4.4, "vas_ft3": 3, "xmax_in": 0.2}})", "driver.qts"},
      {"/api/simulate", typed + R"(, "design": [1]})", "design"},
      {"/api/simulate", typed + R"(, "extra": 1})", "extra"},
      {"/api/ideal", "{}", "driver"},
      {"/api/vent-lengths", typed + R"(, "design": {"order": 2}})", "design.order"},
      {"/api/drivers", typed + "}", "driver.model"},
      {"/api/drivers", R"({"driver": {"record": 1}})", "driver.record"},
      {"/api/drivers",
       std::string("{\"driver\": {") + kTypedDriver + R"(, "model": "W1", "manufacturer": "M\u001b[2J"}})",
       "driver.manufacturer"},
      {"/api/drivers",
       std::string("{\"driver\": {") + kTypedDriver + R"(, "model": "A MODEL NAME OF 21 CH", "manufacturer": "M"}})",
       "driver.model"},
  };
  for (const auto& c : kCases) {
    const json answer = PostJson(c.path, c.body, 400);
    ASSERT_TRUE(answer.is_object()) << c.body;
    ASSERT_TRUE(answer["error"].is_string()) << c.body;
    if (c.field) {
      EXPECT_EQ(c.field, answer["field"]) << c.body;
      EXPECT_NE(std::string::npos, answer["error"].get<std::string>().find(c.field)) << answer["error"];
    } else {
      EXPECT_TRUE(answer["field"].is_null()) << c.body;
    }
  }
  // The range is said in the message.
  const json range = PostJson("/api/simulate", typed + R"(, "design": {"vb_ft3": 25}})", 400);
  EXPECT_EQ("design.vb_ft3 25 is outside 0 to 20 ft^3; give design.vb_ft3", range["error"]);
  EXPECT_EQ(before, Database());
  EXPECT_TRUE(server_.alive());
}

TEST_F(ApiTest, StoreAppendsOneRecordAsSonomainStoresIt) {
  const std::string before = Database();
  const json stored = PostJson("/api/drivers", R"({"driver": {"fs_hz": 28, "qts": 0.38, "qes": 0.42, "qms": 4,
      "vas_l": 85, "xmax_mm": 5, "re_ohm": 6.2, "piston_diameter_in": 8, "power_w": 100,
      "manufacturer": "MAKER", "model": "W-NEW", "comment": "typed in the page"}})",
                               201);
  const int number = static_cast<int>(before.size() / kRecordSize) + 1;
  EXPECT_EQ(number, stored["record"]);
  const std::string after = Database();
  ASSERT_EQ(before.size() + kRecordSize, after.size());
  EXPECT_EQ(before, after.substr(0, before.size()));
  std::array<uint8_t, kRecordSize> raw;
  std::copy_n(after.begin() + before.size(), kRecordSize, raw.begin());
  const DriverRecord r(raw);
  EXPECT_EQ("W-NEW               ", r.Text(TextField::kModelNumber));
  EXPECT_EQ("MAKER               ", r.Text(TextField::kManufacturer));
  EXPECT_EQ(28, r.Number(NumberField::kFs));
  // Litres as sonomain's store screen takes them: 0.03531 ft^3 each.
  EXPECT_EQ(85 * 0.03531f, r.Number(NumberField::kVasFt3));
  EXPECT_EQ(5 * 0.03937008f, r.Number(NumberField::kXmaxIn));
  EXPECT_EQ(0.38f, r.Number(NumberField::kQts));
  // The alignment a new record starts with.
  EXPECT_EQ(1, r.Number(NumberField::kVb));
  EXPECT_EQ(20, r.Number(NumberField::kFb));
  EXPECT_EQ(4, r.Number(NumberField::kSystemOrder));
  EXPECT_EQ(20, r.Number(NumberField::kEqFrequency));
  EXPECT_EQ(0, r.Number(NumberField::kEqDamping));
  // And it reads back as a driver to design with.
  EXPECT_EQ(200, client_->Get("/api/drivers/" + std::to_string(number))->status);
  PostJson("/api/simulate", "{\"driver\": {\"record\": " + std::to_string(number) + "}}", 200);
}

TEST_F(ApiTest, AlignmentSaveReplacesOnlyTheFiveFields) {
  const std::string before = Database();
  httplib::Result r =
      client_->Put("/api/drivers/3/alignment",
                   R"({"design": {"order": 6, "vb_ft3": 2.5, "fb_hz": 31, "eq_damping": 0.6}})", "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(200, r->status) << r->body;
  const json saved = json::parse(r->body)["alignment"];
  const json want = Sonosim({"--record", "3", "--database", server_.database(), "--order", "6", "--vb", "2.5", "--fb",
                             "31", "--eq-damping", "0.6", "--json"});
  EXPECT_EQ(want["vb_ft3"], saved["vb_ft3"]);
  EXPECT_EQ(want["fb_hz"], saved["fb_hz"]);
  EXPECT_EQ(6, saved["order"]);
  EXPECT_EQ(want["eq_frequency_hz"], saved["eq_frequency_hz"]);
  EXPECT_EQ(0.6f, saved["eq_damping"].get<float>());
  const std::string after = Database();
  ASSERT_EQ(before.size(), after.size());
  // Bytes 142..171 of record 3 are the five fields; nothing else changed.
  const size_t start = 2 * kRecordSize + 142, end = 2 * kRecordSize + 172;
  EXPECT_EQ(before.substr(0, start), after.substr(0, start));
  EXPECT_EQ(before.substr(end), after.substr(end));
  EXPECT_NE(before.substr(start, end - start), after.substr(start, end - start));

  for (const char* path : {"/api/drivers/999/alignment", "/api/drivers/x/alignment"}) {
    httplib::Result missing = client_->Put(path, R"({"design": {}})", "application/json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(404, missing->status) << path;
  }
  for (const char* design : {R"({"design": {"fb_hz": 5}})", R"({"design": {"order": 4.7}})",
                             R"({"design": {"order": 2.5, "eq_damping": 0.5}})"}) {
    httplib::Result bad = client_->Put("/api/drivers/3/alignment", design, "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(400, bad->status) << design;
  }
  EXPECT_EQ(after, Database());
}

TEST_F(ApiTest, VentLengthsOfTheTable) {
  // Vb 2 ft^3 tuned to 30 Hz: the 3-inch pipe is 2124 * 9 / 1800 - 0.732 * 3
  // long, each of two 2 * 2124 * 9 / 1800 - 0.732 * 3.
  const json t =
      PostJson("/api/vent-lengths",
               std::string("{\"driver\": {") + kTypedDriver + R"(}, "design": {"vb_ft3": 2, "fb_hz": 30}})", 200);
  ASSERT_EQ(9u, t["rows"].size());
  const json& row = t["rows"][4];
  EXPECT_EQ(3, row["diameter_in"]);
  EXPECT_NEAR(2124.0 * 9 / 1800 - 0.732 * 3, row["length_in"].get<double>(), 0.005);
  EXPECT_NEAR(2 * 2124.0 * 9 / 1800 - 0.732 * 3, row["dual_length_in"].get<double>(), 0.005);
  // A vent fits when it is at most the box's height less 1.75 in.
  const double height = t["height_in"];
  for (const json& r : t["rows"]) {
    EXPECT_EQ(r["length_in"].get<double>() <= height - 1.75, r["fits"]) << r;
  }
  EXPECT_EQ(false, t["rows"][8]["fits"]);  // 5 in: 25.84 in long in a box 24.49 in high
  // A vent of one's own diameter, here 3 in as in centimetres.
  const json own = PostJson("/api/vent-lengths",
                            std::string("{\"driver\": {") + kTypedDriver +
                                R"(}, "design": {"vb_ft3": 2, "fb_hz": 30}, "vent_diameter_cm": 7.62})",
                            200)["chosen"];
  EXPECT_NEAR(3, own["diameter_in"].get<double>(), 1e-6);
  EXPECT_NEAR(2124.0 * 9 / 1800 - 0.732 * 3, own["length_in"].get<double>(), 1e-4);
  EXPECT_EQ(true, own["fits"]);
  for (const char* bad : {R"("vent_diameter_in": 0)", R"("vent_diameter_in": "3")",
                          R"("vent_diameter_in": 3, "vent_diameter_cm": 7)"}) {
    const json refused = PostJson("/api/vent-lengths",
                                  std::string("{\"driver\": {") + kTypedDriver + R"(}, "design": {"vb_ft3": 2}, )" +
                                      bad + "}",
                                  400);
    EXPECT_TRUE(refused["field"].get<std::string>().rfind("vent_diameter", 0) == 0) << bad << refused;
  }
  // Vb 4 tuned to 40 Hz: negative lengths below 2.5 in, two vents only at 1 in.
  const json big =
      PostJson("/api/vent-lengths",
               std::string("{\"driver\": {") + kTypedDriver + R"(}, "design": {"vb_ft3": 4, "fb_hz": 40}})", 200);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(i < 3, big["rows"][i]["verdict"] == "NO !") << i;
    EXPECT_EQ(i < 1, big["rows"][i]["dual_verdict"] == "NO !") << i;
  }
  const double edge = std::cbrt(1728.0 * 4);
  EXPECT_NEAR(edge, big["width_in"].get<double>(), 0.006);
  EXPECT_NEAR(1.62 * edge, big["height_in"].get<double>(), 0.006);
  EXPECT_NEAR(0.62 * edge, big["depth_in"].get<double>(), 0.006);
}

TEST_F(ApiTest, BatchAnswersAreThoseOfEachRouteAlone) {
  const std::string driver = std::string("{\"driver\": {") + kTypedDriver + "}";
  const std::string bodies[] = {
      driver + R"(, "design": {"vb_ft3": 2, "fb_hz": 30}, "analysis": {"input_power_w": 10}})",
      driver + R"(, "design": {"order": 2, "vb_ft3": 1}})",
      driver + R"(, "design": {"vb_ft3": 2, "fb_hz": 30}})",
      driver + R"(, "design": {"fb_hz": 5}})",
      driver + "}",
  };
  const char* routes[] = {"simulate", "simulate", "vent-lengths", "simulate", "ideal"};
  std::string batch = R"({"requests": [)";
  for (size_t i = 0; i < std::size(bodies); ++i) {
    batch += (i ? "," : "") + std::string(R"({"route": ")") + routes[i] + R"(", "body": )" + bodies[i] + "}";
  }
  const json answers = PostJson("/api/batch", batch + "]}", 200)["answers"];
  ASSERT_EQ(std::size(bodies), answers.size());
  for (size_t i = 0; i < std::size(bodies); ++i) {
    httplib::Result alone = Post(std::string("/api/") + routes[i], bodies[i]);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->status, answers[i]["status"]) << i;
    EXPECT_EQ(json::parse(alone->body), answers[i]["body"]) << i;
  }
  EXPECT_EQ("design.fb_hz", answers[3]["body"]["field"]);

  std::string too_many = R"({"requests": [)";
  for (size_t i = 0; i <= 64; ++i) too_many += (i ? "," : "") + std::string(R"({"route": "ideal", "body": {}})");
  const struct {
    std::string body;
    const char* field;
  } kRefused[] = {
      {R"({"requests": {}})", "requests"},
      {R"({"requests": [], "more": 1})", "more"},
      {R"({"requests": [{"route": "drivers", "body": {}}]})", "requests[0].route"},
      {R"({"requests": [{"route": "ideal", "body": {}}, 3]})", "requests[1]"},
      {R"({"requests": [{"route": "ideal", "bdy": {}}]})", "requests[0].bdy"},
      {too_many + "]}", "requests"},
  };
  for (const auto& r : kRefused) EXPECT_EQ(r.field, PostJson("/api/batch", r.body, 400)["field"]) << r.body;
}

TEST_F(ApiTest, AnswersOnThisMachineAreNotCompressed) {
  // A browser asks for Brotli and gzip; on loopback the bytes go as they are.
  client_->set_decompress(false);
  for (const char* path : {"/api/drivers", "/app.js", "/style.css"}) {
    httplib::Result r = client_->Get(path, {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(200, r->status) << path;
    EXPECT_FALSE(r->has_header("Content-Encoding")) << path;
    EXPECT_EQ(std::to_string(r->body.size()), r->get_header_value("Content-Length")) << path;
  }
  httplib::Result missing = client_->Get("/api/drivers/999", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(404, missing->status);
  EXPECT_NE(std::string::npos, json::parse(missing->body)["error"].get<std::string>().find("record 999"));
}

TEST_F(ApiTest, HostMustBeTheListeningAddress) {
  const std::string port = std::to_string(server_.port());
  for (const std::string& host :
       std::vector<std::string>{"evil.example:" + port, "127.0.0.1", "127.0.0.1:1", "localhost.evil:" + port,
                                "127.0.0.1.evil.example:" + port, "[evil]:" + port, "0x7f.1:" + port, ""}) {
    httplib::Result r = client_->Get("/api/drivers", Host(host));
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(421, r->status) << host;
    httplib::Result page = client_->Get("/", Host(host));
    ASSERT_TRUE(page);
    EXPECT_EQ(421, page->status) << host;
  }
  for (const std::string& host : std::vector<std::string>{"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port}) {
    httplib::Result r = client_->Get("/api/drivers", Host(host));
    ASSERT_TRUE(r);
    EXPECT_EQ(200, r->status) << host;
  }
}

TEST_F(ApiTest, WritesFromAnotherOriginAreRefused) {
  const std::string before = Database();
  const std::string body = std::string("{\"driver\": {") + kTypedDriver + R"(, "model": "X", "manufacturer": "Y"}})";
  const httplib::Headers kForeign[] = {
      {{"Origin", "http://evil.example"}},
      {{"Origin", "http://127.0.0.1:1"}},
      {{"Origin", "null"}},
      {{"Sec-Fetch-Site", "cross-site"}},
  };
  for (const httplib::Headers& h : kForeign) {
    httplib::Result r = client_->Post("/api/drivers", h, body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(403, r->status) << h.begin()->second;
    httplib::Result put = client_->Put("/api/drivers/1/alignment", h, R"({"design": {}})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(403, put->status);
  }
  EXPECT_EQ(before, Database());
  // The page's own origin, and a client that sends none, may write.
  httplib::Result own =
      client_->Post("/api/drivers", {{"Origin", "http://" + server_.host()}}, body, "application/json");
  ASSERT_TRUE(own);
  EXPECT_EQ(201, own->status);
  // Reads carry no header that would let another site read the answer.
  httplib::Result read = client_->Get("/api/drivers", {{"Origin", "http://evil.example"}});
  ASSERT_TRUE(read);
  EXPECT_EQ(200, read->status);
  EXPECT_FALSE(read->has_header("Access-Control-Allow-Origin"));
}

TEST_F(ApiTest, BodiesAreLimitedInSize) {
  const std::string before = Database();
  const std::string big = "{\"driver\": {\"model\": \"" + std::string(70000, 'x') + "\"}}";
  httplib::Result r = Post("/api/drivers", big);
  ASSERT_TRUE(r);
  EXPECT_EQ(413, r->status);
  EXPECT_TRUE(json::parse(r->body, nullptr, false).contains("error"));
  EXPECT_EQ(before, Database());
}

TEST_F(ApiTest, ThePageAndItsFilesAreServed) {
  const struct {
    const char* path;
    const char* type;
  } kFiles[] = {
      {"/", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/api.js", "text/javascript; charset=utf-8"},
      {"/charts.js", "text/javascript; charset=utf-8"},
      {"/fields.js", "text/javascript; charset=utf-8"},
      {"/format.js", "text/javascript; charset=utf-8"},
      {"/project.js", "text/javascript; charset=utf-8"},
      {"/rank.js", "text/javascript; charset=utf-8"},
      {"/measured.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/uPlot.iife.min.js", "text/javascript; charset=utf-8"},
      {"/uPlot.min.css", "text/css; charset=utf-8"},
  };
  for (const auto& f : kFiles) {
    httplib::Result r = client_->Get(f.path);
    ASSERT_TRUE(r) << f.path;
    EXPECT_EQ(200, r->status) << f.path;
    EXPECT_EQ(f.type, r->get_header_value("Content-Type")) << f.path;
    EXPECT_FALSE(r->body.empty()) << f.path;
  }
  for (const char* path : {"/nothing.js", "/../SPKRLIB", "/SPKRLIB", "/api/nothing"}) {
    httplib::Result r = client_->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(404, r->status) << path;
  }
}

}  // namespace
}  // namespace sono

namespace sono {
namespace {

TEST_F(ApiTest, AnalysisAtAnInputPower) {
  // At an input power equal to the design model's maximum power at a frequency,
  // the SPL there is its maximum SPL (to its rounding).
  const std::string driver = std::string("{\"driver\": {") + kTypedDriver + "}";
  const json plain = PostJson("/api/simulate", driver + "}", 200);
  const json& at40 = plain["results"][30];
  ASSERT_EQ(40, at40["frequency_hz"]);
  EXPECT_TRUE(at40.contains("impedance_ohm") && at40.contains("phase_deg") && at40.contains("group_delay_ms"));
  EXPECT_FALSE(at40.contains("spl_db"));
  const json powered = PostJson(
      "/api/simulate",
      driver + ", \"analysis\": {\"input_power_w\": " + at40["max_power_w"].dump() + ", \"vent_diameter_in\": 3}}",
      200);
  const json& row = powered["results"][30];
  EXPECT_NEAR(at40["max_spl_db"].get<double>(), row["spl_db"].get<double>(), 0.01);
  EXPECT_TRUE(row["excursion_mm"].get<double>() > 0);
  EXPECT_TRUE(row["vent_velocity_m_s"].get<double>() > 0);
  EXPECT_TRUE(powered["figures"]["f3_hz"].is_number());
  // The design model's own numbers do not change with the analysis.
  for (const char* column : {"response_db", "max_spl_db", "max_power_w", "vent_flow"}) {
    EXPECT_EQ(at40[column], row[column]) << column;
  }
  const struct {
    std::string body;
    const char* field;
  } kRefused[] = {
      {driver + ", \"analysis\": {\"input_power_w\": 0}}", "analysis.input_power_w"},
      {driver + ", \"analysis\": {\"vent_diameter_in\": 3}}", "analysis.input_power_w"},
      {driver + ", \"analysis\": {\"input_power_w\": 1, \"vent_diameter_in\": 3, \"vent_diameter_cm\": 7}}",
       "analysis.vent_diameter_cm"},
      {driver + ", \"analysis\": {\"le\": 1}}", "analysis.le"},
      {driver + ", \"design\": {\"order\": 2}, \"analysis\": {\"input_power_w\": 1, \"vent_diameter_in\": 3}}",
       "analysis.vent_diameter_in"},
  };
  for (const auto& c : kRefused) EXPECT_EQ(c.field, PostJson("/api/simulate", c.body, 400)["field"]) << c.body;
}

// The analysis's columns and figures are those of sonosim --json --curves
// for the same design and options.
TEST_F(ApiTest, AnalysisIsSonosims) {
  std::vector<std::string> args = kTypedArgs;
  args.insert(args.end(), {"--vb", "2", "--fb", "35", "--json", "--curves", "--input-power", "5", "--vent-diameter-cm",
                           "7", "--le-mh", "0.8"});
  const json want = Sonosim(args);
  const json got = PostJson("/api/simulate",
                            std::string("{\"driver\": {") + kTypedDriver +
                                "}, \"design\": {\"vb_ft3\": 2, \"fb_hz\": 35}, \"analysis\": "
                                "{\"input_power_w\": 5, \"vent_diameter_cm\": 7, \"le_mh\": 0.8}}",
                            200);
  ASSERT_TRUE(want.is_object());
  ASSERT_EQ(191u, want["results"].size());
  EXPECT_TRUE(want["results"][0].contains("vent_velocity_m_s"));
  ExpectSameNumbers(want["results"], got["results"], "results");
  ExpectSameNumbers(want["figures"], got["figures"], "figures");
}

// Any frequency grid from 1 Hz to 20 kHz: the rows are the analysis's, as
// sonosim writes them on that grid.
TEST_F(ApiTest, AnalysisOnAGridIsSonosims) {
  const struct {
    std::vector<std::string> args;
    const char* grid;
  } kGrids[] = {
      {{"--per-octave", "6", "--from", "1", "--to", "20000"}, R"({"from_hz": 1, "to_hz": 20000, "points_per_octave": 6})"},
      {{"--frequencies", "20:40:0.5"}, R"({"from_hz": 20, "to_hz": 40, "step_hz": 0.5})"},
  };
  for (const auto& g : kGrids) {
    std::vector<std::string> args = kTypedArgs;
    args.insert(args.end(), {"--vb", "2", "--fb", "35", "--json", "--curves", "--input-power", "5"});
    args.insert(args.end(), g.args.begin(), g.args.end());
    const json want = Sonosim(args);
    const json got = PostJson("/api/simulate",
                              std::string("{\"driver\": {") + kTypedDriver +
                                  R"(}, "design": {"vb_ft3": 2, "fb_hz": 35}, "analysis": {"input_power_w": 5, "grid": )" +
                                  g.grid + "}}",
                              200);
    ASSERT_TRUE(want.is_object()) << g.grid;
    ExpectSameNumbers(want["results"], got["results"], "results");
    ExpectSameNumbers(want["figures"], got["figures"], "figures");
  }
  const struct {
    const char* grid;
    const char* field;
  } kRefused[] = {
      {R"({"from_hz": 1, "to_hz": 30000})", "analysis.grid"},
      {R"({"from_hz": 100, "to_hz": 50})", "analysis.grid"},
      {R"({"points_per_octave": 2.5})", "analysis.grid.points_per_octave"},
      {R"({"points_per_octave": 12, "step_hz": 1})", "analysis.grid.step_hz"},
      {R"({"from": 10})", "analysis.grid.from"},
      {R"(24)", "analysis.grid"},
  };
  for (const auto& r : kRefused) {
    const json answer = PostJson("/api/simulate",
                                 std::string("{\"driver\": {") + kTypedDriver + R"(}, "analysis": {"grid": )" + r.grid + "}}",
                                 400);
    EXPECT_EQ(r.field, answer["field"]) << r.grid << " " << answer;
  }
}

}  // namespace
}  // namespace sono

namespace sono {
namespace {

// The page builds its form from the fields the API lists: each is one a
// request is read by, with the range the design is checked against.
TEST_F(ApiTest, FieldsAreTheOnesTheRequestsRead) {
  httplib::Result r = client_->Get("/api/fields");
  ASSERT_TRUE(r);
  ASSERT_EQ(200, r->status);
  const json fields = json::parse(r->body)["fields"];
  // Beside them the limit the page draws on the vent speed: the model's.
  EXPECT_EQ(kVentNoiseSpeedMS, json::parse(r->body)["limits"]["vent_speed_m_s"]);
  std::map<std::string, json> by_name;
  for (const json& f : fields) by_name[f["name"].get<std::string>()] = f;
  ASSERT_TRUE(by_name.count("design.vb_ft3"));
  const json& vb = by_name["design.vb_ft3"];
  EXPECT_EQ("design.vb", vb["id"]);
  EXPECT_EQ("ft^3", vb["unit"]);
  EXPECT_EQ(0, vb["min"]);
  EXPECT_EQ(20, vb["max"]);
  EXPECT_EQ("the ideal box volume", vb["absent"]);
  EXPECT_EQ(json({"closed", "vented", "passive-radiator"}), vb["enclosures"]);
  EXPECT_EQ(json({"vented", "bandpass4"}), by_name["design.fb_hz"]["enclosures"]);
  EXPECT_EQ(json({"2", "3", "3.5", "4", "5", "6"}), by_name["design.order"]["choices"]);
  EXPECT_EQ(json({"standard", "push-pull", "isobaric"}), by_name["driver.mounting"]["choices"]);
  for (const json& f : fields) {
    if (f["type"] != "number") continue;
    const std::string name = f["name"];
    const std::string part = name.substr(0, name.find('.')), key = name.substr(name.find('.') + 1);
    // Beyond the maximum where there is one; any value is read otherwise.
    const double value = f["max"].is_number() ? f["max"].get<double>() + 1 : 1;
    std::string body = std::string("{\"driver\": {") + kTypedDriver + "}";
    if (part == "driver") body = "{\"driver\": {\"" + key + "\": " + json(value).dump() + ", " + kTypedDriver + "}";
    if (part != "driver") body += ", \"" + part + "\": {\"" + key + "\": " + json(value).dump() + "}";
    body += "}";
    httplib::Result answer = Post("/api/simulate", body);
    ASSERT_TRUE(answer);
    const json got = json::parse(answer->body, nullptr, false);
    EXPECT_EQ(std::string::npos, answer->body.find("is not a known field")) << body;
    if (f["max"].is_number()) {
      EXPECT_EQ(400, answer->status) << body;
      EXPECT_EQ(name, got["field"]) << body << "\n" << answer->body;
    }
  }
}

std::set<std::string> KeysOf(const json& object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

// POST /api/fit on the impedance files of a driver of known mechanical
// elements, as a measurement program writes them.
class FitTest : public ApiTest {
 protected:
  static std::string Zma(const Curve& c) { return CurveText(c, CurveKind::kImpedance, {"impedance jig"}); }
  const Mechanical d_;
  const std::string free_ = Zma(Sweep(d_, PlainLe(0.5e-3), 0.005));
  const std::string mass_ = Zma(Sweep(d_, PlainLe(0.5e-3), 0.005, 0.012));
  std::string Body(const std::string& more) const {
    return json({{"free_air", free_}, {"second", mass_}}).dump().insert(1, more);
  }
};

TEST_F(FitTest, TheDriverAndBothCurvesMeasuredAndFitted) {
  const json answer = PostJson("/api/fit", Body(R"("added_mass_g": 12, "sd_cm2": 200, "xmax_mm": 6, )"), 200);
  const json& p = answer["parameters"];
  const std::pair<const char*, double> kWant[] = {
      {"re_ohm", d_.re}, {"fs_hz", d_.fs()}, {"qms", d_.qms()}, {"qes", d_.qes()}, {"mms_g", d_.mms * 1000},
      {"cms_mm_per_n", d_.cms * 1000}, {"bl_tm", d_.bl}, {"vas_l", d_.vas() * 1000}, {"sd_cm2", 200}};
  for (const auto& [name, want] : kWant) EXPECT_NEAR(want, p[name].get<double>(), want * 0.01) << name;
  EXPECT_EQ("lossy inductance", p["coil"]);
  EXPECT_TRUE(p["k"].is_null() && p["n"].is_null());
  // The numbers are spkrtool fit's: its CSV row holds the same singles.
  TempDir dir{"sonoweb-fit"};
  WriteBytes(dir.File("free.zma"), free_);
  WriteBytes(dir.File("mass.zma"), mass_);
  int status = -1;
  const std::string csv = RunToEnd({SONO_BIN_DIR "/spkrtool", "fit", dir.File("free.zma"), "--added-mass", "12",
                                    dir.File("mass.zma"), "--sd", "200", "--csv", "-"},
                                   &status);
  ASSERT_EQ(0, status);
  const json& driver = answer["driver"];
  std::string row = csv.substr(csv.find('\n') + 1);
  row = row.substr(0, row.find(",0,200,"));
  EXPECT_EQ(",free," + driver["fs_hz"].dump() + "," + driver["vas_l"].dump() + "," + driver["qes"].dump() + "," +
                driver["qms"].dump() + "," + p["qts"].dump() + "," + driver["re_ohm"].dump(),
            row);
  // The driver goes to the designer as it is, and its coil into the analysis.
  const json& analysis = answer["analysis"];
  EXPECT_EQ((std::set<std::string>{"le_mh", "le_l2_mh", "le_r2_ohm"}), KeysOf(analysis)) << analysis;
  EXPECT_NEAR(p["l2_mh"].get<double>(), analysis["le_l2_mh"].get<double>(), 1e-6);
  json simulate = {{"driver", driver}};
  const json design = PostJson("/api/simulate", simulate.dump(), 200);
  EXPECT_EQ(driver["fs_hz"], design["driver"]["fs_hz"]);
  simulate["analysis"] = analysis;
  simulate["analysis"]["grid"] = {{"from_hz", 1000}, {"to_hz", 2000}, {"points_per_octave", 1}};
  // 1 kHz, where the coil's losses stand out: the fitted model's impedance.
  const json lossy = PostJson("/api/simulate", simulate.dump(), 200)["results"][0];
  ImpedanceModel fitted;
  fitted.re = p["re_ohm"], fitted.fs = p["fs_hz"], fitted.qms = p["qms"], fitted.qes = p["qes"];
  fitted.le_h = analysis["le_mh"].get<double>() / 1000, fitted.l2_h = analysis["le_l2_mh"].get<double>() / 1000;
  fitted.r2 = analysis["le_r2_ohm"];
  EXPECT_NEAR(std::abs(fitted.At(1000)), lossy["impedance_ohm"].get<double>(), 0.01) << lossy;
  // Each curve as measured and as fitted, on the measured frequencies.
  ASSERT_EQ(2u, answer["fits"].size());
  for (const json& fit : answer["fits"]) {
    SCOPED_TRACE(fit["curve"].dump());
    EXPECT_EQ(200, fit["points"]);
    for (const char* column : {"frequency_hz", "measured_ohm", "measured_phase_deg", "model_ohm", "model_phase_deg"}) {
      EXPECT_EQ(200u, fit[column].size()) << column;
    }
    EXPECT_NEAR(0.7, fit["rms_percent"].get<double>(), 0.2);
    // The resonance peak, below the inductance's rise.
    const auto& z = fit["model_ohm"];
    const size_t peak = std::max_element(z.begin(), z.begin() + 100) - z.begin();
    EXPECT_NEAR(fit["fs_hz"].get<double>(), fit["frequency_hz"][peak].get<double>(), 1);
  }
  EXPECT_EQ("free_air", answer["fits"][0]["curve"]);
  EXPECT_NEAR(d_.fs() * std::sqrt(25.0 / 37), answer["fits"][1]["fs_hz"].get<double>(), 0.1);
  // A semi-inductive coil, 3 ohm at 1 kHz rising as f^0.7, has no L2 and R2.
  const Coil semi = SemiInductance(3 / std::pow(2 * kSweepPi * 1000, 0.7), 0.7);
  const json coil = PostJson("/api/fit", json({{"free_air", Zma(Sweep(d_, semi, 0.005))}}).dump(), 200)["parameters"];
  EXPECT_EQ("semi-inductance", coil["coil"]);
  EXPECT_NEAR(0.7, coil["n"].get<double>(), 0.01);
  EXPECT_NEAR(d_.qes(), coil["qes"].get<double>(), d_.qes() * 0.01);
  EXPECT_TRUE(coil["l2_mh"].is_null() && coil["r2_ohm"].is_null());
  const json semi_analysis =
      PostJson("/api/fit", json({{"free_air", Zma(Sweep(d_, semi, 0.005))}}).dump(), 200)["analysis"];
  EXPECT_EQ((std::set<std::string>{"le_mh", "le_k", "le_n"}), KeysOf(semi_analysis)) << semi_analysis;
  // One curve alone: no Mms, Cms, Bl or Vas, and a driver without Vas.
  const json alone = PostJson("/api/fit", json({{"free_air", free_}}).dump(), 200);
  EXPECT_TRUE(alone["parameters"]["vas_l"].is_null());
  EXPECT_FALSE(alone["driver"].contains("vas_l"));
  EXPECT_EQ(1u, alone["fits"].size());
}

TEST_F(FitTest, RefusalsNameTheirField) {
  struct Case {
    std::string body, field, error;
  };
  const Case kCases[] = {
      {"[1]", "", "the request body must be a JSON object"},
      {"{}", "free_air", "free_air is missing: the text of a ZMA file"},
      {R"({"free_air": 5})", "free_air", "free_air must be the text of a ZMA file"},
      {R"({"free_air": "* jig\n10 6 1\n20 x 1\n"})", "free_air", "free_air line 3: \"x\" is not a number"},
      {R"({"free_air": "10 6 1\n20 7 1\n"})", "free_air", "free_air: too few points: 2, at least 12 are needed"},
      {Body(R"("added_mass_g": 12, "box_l": 40, )"), "box_l", "give added_mass_g or box_l, not both"},
      {Body(""), "second", "second needs added_mass_g or box_l"},
      {json({{"free_air", free_}, {"box_l", 40}}).dump(), "second", "second is missing: the text of a ZMA file"},
      {Body(R"("added_mass_g": -3, )"), "added_mass_g", "added_mass_g must be above 0"},
      {Body(R"("added_mass_g": 12, "sd_cm2": 200, "piston_diameter_in": 8, )"), "piston_diameter_in",
       "give sd_cm2 or piston_diameter_in, not both"},
      {Body(R"("box_l": 40, )"), "second",
       "second: the resonance did not move up in the box: 26.16 Hz, in free air 31.83 Hz"},
      {Body(R"("grams": 12, )"), "grams", "grams is not a known field"},
  };
  for (const Case& c : kCases) {
    const json answer = PostJson("/api/fit", c.body, 400);
    EXPECT_EQ(c.error, answer["error"]) << c.body.substr(0, 80);
    EXPECT_EQ(c.field.empty() ? json(nullptr) : json(c.field), answer["field"]) << c.body.substr(0, 80);
  }
}

// The design's files for crossover tools: sonosim's --frd and --zma files
// of the same design, byte for byte.
TEST_F(ApiTest, FrdAndZmaOfADesignAreSonosims) {
  TempDir dir{"sonoweb-curves"};
  std::vector<std::string> args = kTypedArgs;
  for (const char* a : {"--vb", "2", "--fb", "35", "--input-power", "2", "--le-mh", "0.7", "--per-octave", "24",
                        "--from", "10", "--to", "20000"}) {
    args.push_back(a);
  }
  args.insert(args.end(), {"--frd", dir.File("d.frd"), "--zma", dir.File("d.zma")});
  Sonosim(args);
  const std::string body = std::string("{\"driver\": {") + kTypedDriver +
                           R"(}, "design": {"vb_ft3": 2, "fb_hz": 35}, "analysis": {"input_power_w": 2, "le_mh": 0.7}})";
  httplib::Result frd = Post("/api/frd", body);
  ASSERT_TRUE(frd);
  EXPECT_EQ(200, frd->status);
  EXPECT_EQ("text/plain; charset=utf-8", frd->get_header_value("Content-Type"));
  EXPECT_EQ("attachment; filename=\"order_4_Vb_2_ft_3_Fb_35_Hz.frd\"", frd->get_header_value("Content-Disposition"));
  EXPECT_EQ(ReadBytes(dir.File("d.frd")), frd->body);
  // GET takes the same request as ?request=JSON, for a plain link.
  httplib::Result zma = client_->Get("/api/zma?request=" + httplib::detail::encode_query_param(body));
  ASSERT_TRUE(zma);
  EXPECT_EQ(200, zma->status);
  EXPECT_EQ(ReadBytes(dir.File("d.zma")), zma->body);
  // A refusal is the API's JSON.
  const json refused = PostJson("/api/zma", std::string("{\"driver\": {") + kTypedDriver + R"(}, "design": {"fb_hz": 500}})", 400);
  EXPECT_EQ("design.fb_hz", refused["field"]);
}

}  // namespace
}  // namespace sono

namespace sono {
namespace {

// The drive and the losses give the same numbers through both: source
// resistance, absorption and vent loss, a high-pass, the vent's ends, and a
// Linkwitz transform with its circuit and biquad on a closed box.
TEST_F(ApiTest, DriveAndLossesAreSonosims) {
  const struct {
    std::vector<std::string> args;
    std::string body;
    std::string driver = "";  // beside the typed values
  } kCases[] = {
      {{"--vb", "2", "--fb", "35", "--rg", "0.4", "--qa", "8", "--qp", "25", "--leakage-q", "10", "--highpass",
        "18,0.6", "--input-power", "40", "--vent-diameter-cm", "5", "--vent-ends", "flanged", "--xmax-peak"},
       R"("design": {"vb_ft3": 2, "fb_hz": 35}, "drive": {"rg_ohm": 0.4, "highpass_hz": 18, "highpass_q": 0.6},
          "analysis": {"absorption_q": 8, "vent_loss_q": 25, "leakage_q": 10, "input_power_w": 40,
                       "vent_diameter_cm": 5, "vent_ends": "flanged", "xmax_peak": true})"},
      // A pair's limits as two real cones, on the design model's own rows.
      {{"--drivers", "2", "--mounting", "isobaric", "--order", "2", "--vb", "1", "--xmax-peak"},
       R"("design": {"order": 2, "vb_ft3": 1}, "analysis": {"xmax_peak": true})",
       R"(, "drivers": 2, "mounting": "isobaric")"},
      {{"--order", "2", "--vb", "1.5", "--linkwitz", "45,0.8,25,0.6", "--linkwitz-c2", "0.22", "--sample-rate",
        "96000", "--input-power", "2", "--leakage-q", "15"},
       R"("design": {"order": 2, "vb_ft3": 1.5}, "drive": {"linkwitz_f0_hz": 45, "linkwitz_q0": 0.8,
          "linkwitz_fp_hz": 25, "linkwitz_qp": 0.6, "linkwitz_c2_uf": 0.22, "sample_rate_hz": 96000},
          "analysis": {"input_power_w": 2, "leakage_q": 15})"},
      {{"--box", "passive-radiator", "--vb", "2", "--pr-fs", "25", "--pr-qms", "6", "--pr-vas-l", "30", "--pr-sd-cm2",
        "200", "--pr-xmax-mm", "10", "--pr-count", "2", "--pr-fb", "30", "--input-power", "10", "--rg", "0.3"},
       R"("design": {"box": "passive-radiator", "vb_ft3": 2, "pr_fs_hz": 25, "pr_qms": 6, "pr_vas_l": 30,
          "pr_sd_cm2": 200, "pr_xmax_mm": 10, "pr_count": 2, "pr_fb_hz": 30}, "drive": {"rg_ohm": 0.3},
          "analysis": {"input_power_w": 10})"},
      {{"--box", "bandpass6", "--vr", "2", "--vf-l", "30", "--fr", "30", "--ff", "60", "--input-power", "10",
        "--vent-diameter-cm", "7", "--highpass", "20"},
       R"("design": {"box": "bandpass6", "vr_ft3": 2, "vf_l": 30, "fr_hz": 30, "ff_hz": 60},
          "drive": {"highpass_hz": 20}, "analysis": {"input_power_w": 10, "vent_diameter_cm": 7})"},
      {{"--box", "bandpass4", "--bp-ripple", "1.25"}, R"("design": {"box": "bandpass4", "bp_ripple_db": 1.25})"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = kTypedArgs;
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--json", "--curves"});
    const json want = Sonosim(args);
    const json got =
        PostJson("/api/simulate", std::string("{\"driver\": {") + kTypedDriver + c.driver + "}, " + c.body + "}", 200);
    ASSERT_TRUE(want.is_object()) << c.body;
    ASSERT_EQ(191u, want["results"].size());
    ExpectSameNumbers(want["results"], got["results"], "results");
    ExpectSameNumbers(want["figures"], got["figures"], "figures");
    EXPECT_EQ(want.contains("linkwitz"), got.contains("linkwitz"));
    if (want.contains("linkwitz")) ExpectSameNumbers(want["linkwitz"], got["linkwitz"], "linkwitz");
    EXPECT_EQ(want.value("warnings", json()), got.value("warnings", json()));
    EXPECT_EQ(want.value("box", json()), got.value("box", json()));
    if (want.contains("enclosure")) ExpectSameNumbers(want["enclosure"], got["enclosure"], "enclosure");
    EXPECT_EQ(want["max_limits_xmax"], got.value("max_limits_xmax", json("rms")));
  }
}

}  // namespace
}  // namespace sono
