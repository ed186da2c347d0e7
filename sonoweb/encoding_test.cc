// What decides an answer's encoding, and the gzip stream it is sent in.
#include "sonoweb/encoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace sono {
namespace {

TEST(EncodingTest, OnlyLoopbackAddressesAreThisMachine) {
  const struct {
    const char* address;
    bool loopback;
  } kCases[] = {{"127.0.0.1", true},        {"127.3.4.5", true},      {"::1", true},
                {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},      {"128.0.0.1", false},
                {"::2", false},             {"::ffff:10.1.1.1", false}, {"", false},
                {"localhost", false}};
  for (const auto& c : kCases) EXPECT_EQ(c.loopback, IsLoopbackAddress(c.address)) << c.address;
}

TEST(EncodingTest, GzipIsTakenUnlessRefusedByWeight) {
  const struct {
    const char* header;
    bool gzip;
  } kCases[] = {{"gzip, deflate, br", true}, {"br", false},          {"", false},
                {"br;q=1.0, gzip;q=0.8", true}, {"gzip;q=0", false},   {"gzip; q=0.000", false},
                {"x-gzip", true},           {"gzipped", false},      {" br , gzip ", true},
                {"identity", false}};
  for (const auto& c : kCases) EXPECT_EQ(c.gzip, AcceptsGzip(c.header)) << c.header;
}

TEST(EncodingTest, GzipReadsBackAsTheBytes) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "{\"frequency_hz\":" + std::to_string(i) + "},";
  const std::string zipped = Gzip(bytes);
  ASSERT_GT(zipped.size(), 10u);
  EXPECT_EQ("\x1f\x8b", zipped.substr(0, 2));
  EXPECT_LT(zipped.size(), bytes.size() / 4);
  z_stream z{};
  ASSERT_EQ(Z_OK, inflateInit2(&z, 31));
  std::string back(bytes.size() + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped.data()));
  z.avail_in = static_cast<uInt>(zipped.size());
  z.next_out = reinterpret_cast<Bytef*>(back.data());
  z.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(Z_STREAM_END, inflate(&z, Z_FINISH));
  back.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(bytes, back);
}

}  // namespace
}  // namespace sono
