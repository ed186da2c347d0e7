// Fifty clients of two hundred requests each at once, reads and writes mixed,
// against the built server: no request fails, no stored driver or saved
// alignment is lost, and every read is a whole database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "records/driver_record.h"
#include "sonoweb/test_server.h"

namespace sono {
namespace {

using nlohmann::json;

constexpr int kClients = 50;
constexpr int kRequests = 200;
constexpr int kStartRecords = 20;

TEST(Load, FiftyClientsOfTwoHundredRequestsLoseNothing) {
  TestServer server(ReadBytes(SONO_STARTER_DATABASE).substr(0, kStartRecords * kRecordSize));
  std::atomic<int> failures{0};
  std::mutex report_mutex;
  std::vector<std::string> reports;
  auto fail = [&](const std::string& what) {
    if (failures++ < 10) {
      std::lock_guard<std::mutex> lock(report_mutex);
      reports.push_back(what);
    }
  };
  // What each client stored and the last alignment it saved on its record.
  std::vector<std::vector<std::string>> stored(kClients);
  std::vector<float> last_vb(kClients, 0);
  std::vector<int> own_record(kClients, 0);

  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Fifty stores at once each wait for the disk in turn: time enough for
      // a machine busy with other tests.
      std::unique_ptr<httplib::Client> client = server.Client(120);
      size_t seen = kStartRecords;  // records seen by this client's last list
      for (int i = 0; i < kRequests; ++i) {
        const int kind = i % 10;
        const auto sent_at = std::chrono::steady_clock::now();
        httplib::Result r = [&]() -> httplib::Result {
          if (i % 20 == 0) {
            const std::string model = "C" + std::to_string(c) + "-" + std::to_string(i / 20);
            httplib::Result r = client->Post(
                "/api/drivers",
                R"({"driver": {"fs_hz": 30, "qts": 0.4, "vas_ft3": 3, "xmax_in": 0.2, )"
                R"("manufacturer": "LOAD", "model": ")" + model + "\"}}",
                "application/json");
            if (r && r->status == 201) {
              stored[c].push_back(model);
              if (!own_record[c]) own_record[c] = json::parse(r->body)["record"];
            }
            return r;
          } else if (kind == 5 && own_record[c]) {
            const float vb = 1 + 0.01f * static_cast<float>(i);
            httplib::Result r = client->Put(
                "/api/drivers/" + std::to_string(own_record[c]) + "/alignment",
                R"({"design": {"order": 4, "fb_hz": 30, "vb_ft3": )" + std::to_string(vb) + "}}", "application/json");
            if (r && r->status == 200) last_vb[c] = json::parse(r->body)["alignment"]["vb_ft3"].get<float>();
            return r;
          } else if (kind % 2 == 0) {
            httplib::Result r = client->Get("/api/drivers");
            if (r && r->status == 200) {
              // A whole file: every record whole, none lost since the last look.
              const json list = json::parse(r->body, nullptr, false);
              const size_t n = list.is_object() ? list["drivers"].size() : 0;
              if (n < seen) fail("a list of " + std::to_string(n) + " records after one of " + std::to_string(seen));
              seen = n;
              for (const json& d : list["drivers"]) {
                if (!d["fs_hz"].is_number() || !d["model"].is_string()) fail("a torn record in a list");
              }
            }
            return r;
          } else if (kind == 1 || kind == 7) {
            httplib::Result r = client->Post("/api/simulate",
                                             R"({"driver": {"record": )" + std::to_string(1 + (c + i) % kStartRecords) +
                                                 R"(}, "design": {"vb_ft3": 1.5}})",
                                             "application/json");
            if (r && r->status == 200 && json::parse(r->body)["results"].size() != 191) fail("simulate rows");
            return r;
          }
          return client->Get("/api/drivers/" + std::to_string(1 + i % kStartRecords));
        }();
        if (!r) {
          fail("client " + std::to_string(c) + " request " + std::to_string(i) + ": " + httplib::to_string(r.error()) +
               " after " +
               std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent_at).count()) +
               " s");
        } else if (r->status >= 300 && !(kind == 5 && !own_record[c])) {
          fail("client " + std::to_string(c) + " request " + std::to_string(i) + ": status " +
               std::to_string(r->status) + " " + r->body);
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (const std::string& r : reports) ADD_FAILURE() << r;
  EXPECT_EQ(0, failures.load());

  // Every stored driver is in the file once; every client's record holds its
  // last saved alignment.
  const std::string bytes = ReadBytes(server.database());
  ASSERT_EQ(0u, bytes.size() % kRecordSize);
  std::map<std::string, int> models;
  std::vector<DriverRecord> records;
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    std::array<uint8_t, kRecordSize> raw;
    std::copy_n(bytes.begin() + static_cast<long>(at), kRecordSize, raw.begin());
    records.emplace_back(raw);
    std::string model = records.back().Text(TextField::kModelNumber);
    model.erase(model.find_last_not_of(' ') + 1);
    ++models[model];
  }
  size_t total = 0;
  for (int c = 0; c < kClients; ++c) {
    total += stored[c].size();
    for (const std::string& m : stored[c]) EXPECT_EQ(1, models[m]) << m;
    if (own_record[c] && last_vb[c] > 0) {
      EXPECT_EQ(last_vb[c], records[own_record[c] - 1].Number(NumberField::kVb)) << "client " << c;
    }
  }
  EXPECT_EQ(static_cast<size_t>(kClients * kRequests / 20), total);
  EXPECT_EQ(kStartRecords + total, records.size());
  EXPECT_TRUE(server.alive());
}

// Answers of megabytes to several clients at once: the workers that made
// them give their memory back and are replaced, and the server goes on
// answering everyone the same, then stops cleanly.
TEST(Load, LargeAnswersAtOnceThenSmallOnes) {
  TestServer server(ReadBytes(SONO_STARTER_DATABASE).substr(0, kStartRecords * kRecordSize));
  const std::string design =
      R"({"route": "simulate", "body": {"driver": {"record": 1}, "design": {"vb_ft3": 1.5}, )"
      R"("analysis": {"input_power_w": 10}}})";
  std::string batch = R"({"requests": [)";
  for (int i = 0; i < 32; ++i) batch += (i ? "," : "") + design;
  batch += "]}";
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        std::unique_ptr<httplib::Client> client = server.Client(120);
        httplib::Result large = client->Post("/api/batch", batch, "application/json");
        if (!large || large->status != 200 || large->body.size() < (1u << 20)) ++failures;
        for (int i = 0; i < 20; ++i) {
          httplib::Result small = client->Get("/api/drivers/" + std::to_string(1 + i % kStartRecords));
          if (!small || small->status != 200) ++failures;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(0, server.Stop());
}

}  // namespace
}  // namespace sono
