// The sort tool on real files in a temporary folder: the copy compared byte
// for byte with the order a plain bubble sort gives, the screen read back.
#include "dborder/dborder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/scripted_console.h"
#include "dborder/bubble_order.h"
#include "records/driver_record.h"

namespace sono {
namespace {

namespace fs = std::filesystem;

// A record with the two names and the rest of its bytes filled from the tag,
// so that a record copied in part, or the wrong one, shows.
std::string Record(const std::string& maker, const std::string& model, const std::string& tag) {
  DriverRecord r;
  std::string fill;
  while (fill.size() < kRecordSize) fill += tag + ";";
  std::memcpy(r.mutable_bytes().data(), fill.data(), kRecordSize);
  r.SetText(TextField::kManufacturer, maker);
  r.SetText(TextField::kModelNumber, model);
  return std::string(r.bytes().begin(), r.bytes().end());
}

std::string Nth(const std::string& file, int r) { return file.substr((r - 1) * kRecordSize, kRecordSize); }

// A row built from pieces placed at their columns, trailing blanks removed
// as ScreenImage::Row does.
std::string At(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [col, text] : pieces) row.replace(col - 1, text.size(), text);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The tool's bubble sort, comparison by comparison: the reference
// for the order and the number of passes.
struct Reference {
  std::string copy;
  int passes = 0;
};
Reference BubbleSortCopy(const std::string& database) {
  const int n = static_cast<int>(database.size() / kRecordSize);
  std::vector<std::string> key(n + 1);
  std::vector<int> source(n + 1);
  for (int i = 1; i <= n; ++i) {
    const std::string r = Nth(database, i);
    key[i] = r.substr(20, 20) + r.substr(0, 20);
    source[i] = i;
  }
  Reference ref;
  for (bool swapped = true; swapped;) {
    swapped = false;
    ++ref.passes;
    for (int i = 1; i <= n - 1; ++i) {
      // std::string compares char_traits<char>, which is unsigned bytes.
      if (key[i].compare(key[i + 1]) > 0) {
        std::swap(key[i], key[i + 1]);
        std::swap(source[i], source[i + 1]);
        swapped = true;
      }
    }
  }
  for (int i = 1; i <= n; ++i) {
    const std::string r = Nth(database, source[i]);
    if (r.compare(0, 6, "DELETE") != 0 && r.compare(20, 6, "DELETE") != 0) ref.copy += r;
  }
  return ref;
}

class DborderTest : public ::testing::Test {
 protected:
  int Run() { return RunDborder(console_, SortFiles{database_, sorted_}); }
  std::string Row(int row) const { return console_.Row(row); }

  TempDir dir_{"dborder"};
  std::string database_ = dir_.File("SPKRLIB");
  std::string sorted_ = dir_.File("SPKRLIB.SRT");
  ScriptedConsole console_;
};

TEST_F(DborderTest, SortsByUnsignedBytesKeepsEqualKeysInOrderAndLeavesOutDeleted) {
  const std::string high(1, '\xC4');  // an 8-bit letter: after every ASCII one
  const std::string db = Record("Acme", "A1", "r1") +        // small letters after capitals
                         Record("ACMEX", "A1", "r2") +       // longer name after ACME
                         Record("ACME", "B2", "r3") +        //
                         Record("DELETED", "Z", "r4") +      // deleted by its maker
                         Record("ACME", "A1", "r5") +        // equal keys: r5 before r7
                         Record(high + "KO", "1", "r6") +    //
                         Record("ACME", "A1", "r7") +        //
                         Record("BOX", "DELETE ME", "r8") +  // deleted by its model
                         Record("Delete", "x", "r9") +       // not deleted: small letters
                         Record("BOX", "DELETEs", "r10");    // deleted: first six bytes
  WriteBytes(database_, db);
  EXPECT_EQ(0, Run());

  const int kWant[] = {5, 7, 3, 2, 1, 9, 6};
  std::string want;
  for (int r : kWant) want += Nth(db, r);
  EXPECT_EQ(want, ReadBytes(sorted_));
  EXPECT_EQ(BubbleSortCopy(db).copy, want);
  EXPECT_EQ(db, ReadBytes(database_));
  EXPECT_FALSE(fs::exists(sorted_ + ".tmp"));

  // The three left out hold sorted positions 6 to 8, so the last record
  // written, database record 6, is at position 10.
  const std::string padded_high = high + "KO" + std::string(17, ' ');
  EXPECT_EQ("  SPKRLIB BUBBLE SORT", Row(3));
  // The end-of-file text and its blanks reach column 62, over all but the
  // last letter of the last model number read ("DELETEs" from column 57).
  EXPECT_EQ(At({{1, "ITEM BEING READ 10"}, {20, "  IS THE END OF FILE."}, {63, "s"}}), Row(5));
  // The state line runs on from column 10; the 17 blanks printed at column
  // 40 after every comparison cover "SWAPPING RECORDS".
  EXPECT_EQ(At({{10, "SWAP?  0 PASS #  " + std::to_string(BubbleSortCopy(db).passes)}}), Row(10));
  EXPECT_EQ(At({{10, "SAVING SORTED RECORD #  10"}}), Row(12));
  EXPECT_EQ(At({{1, "ITEM WRITTEN 6"}, {29, padded_high}, {57, "1"}}), Row(14));
  EXPECT_EQ("     Sorting is complete.", Row(15));
  EXPECT_EQ("", Row(16));
  EXPECT_EQ(" Thank you for your support of SONOBUILDER.", Row(17));
  EXPECT_EQ(18, console_.row());
  EXPECT_EQ(1, console_.pauses());
}

TEST_F(DborderTest, OneRecordOrAnOrderedDatabaseTakesOnePass) {
  const struct {
    const char* name;
    std::string db, copy;
    int closing_row;  // where "Sorting is complete." lands
  } kCases[] = {
      {"one record", Record("ACME", "W1", "a"), Record("ACME", "W1", "a"), 15},
      {"one deleted record", Record("DELETED", "W1", "a"), "", 6},
      {"in order", Record("A", "1", "a") + Record("A", "2", "b") + Record("B", "1", "c"),
       Record("A", "1", "a") + Record("A", "2", "b") + Record("B", "1", "c"), 15},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir{"dborder"};
    WriteBytes(dir.File("SPKRLIB"), c.db);
    ScriptedConsole con;
    EXPECT_EQ(0, RunDborder(con, SortFiles{dir.File("SPKRLIB"), dir.File("SPKRLIB.SRT")}));
    EXPECT_TRUE(fs::exists(dir.File("SPKRLIB.SRT")));
    EXPECT_EQ(c.copy, ReadBytes(dir.File("SPKRLIB.SRT")));
    const bool compared = c.db.size() > kRecordSize;
    EXPECT_EQ(compared ? At({{10, "SWAP?  0 PASS #  1"}}) : "", con.Row(10));
    EXPECT_EQ("     Sorting is complete.", con.Row(c.closing_row));
  }
}

TEST_F(DborderTest, OrderAndPassesMatchTheBubbleSortOnRandomDatabases) {
  std::mt19937 rng(7);
  // Few distinct names, so that equal keys and long moves both occur.
  const char* kMakers[] = {"A", "B", "DELETED", "b"};
  const char* kModels[] = {"1", "2", "DELETE", "10"};
  for (int trial = 0; trial < 60; ++trial) {
    TempDir dir{"dborder"};
    const int n = 1 + static_cast<int>(rng() % 12);
    std::string db;
    for (int i = 1; i <= n; ++i) {
      db += Record(kMakers[rng() % 4], kModels[rng() % 4], "r" + std::to_string(i));
    }
    WriteBytes(dir.File("SPKRLIB"), db);
    ScriptedConsole con;
    EXPECT_EQ(0, RunDborder(con, SortFiles{dir.File("SPKRLIB"), dir.File("SPKRLIB.SRT")}));
    const Reference ref = BubbleSortCopy(db);
    EXPECT_EQ(ref.copy, ReadBytes(dir.File("SPKRLIB.SRT"))) << "trial " << trial;
    if (n > 1) {
      EXPECT_EQ(At({{10, "SWAP?  0 PASS #  " + std::to_string(ref.passes)}}), con.Row(10)) << "trial " << trial;
    }
  }
}

TEST_F(DborderTest, AnOlderLongerCopyIsReplacedWhole) {
  WriteBytes(sorted_, std::string(20 * kRecordSize + 7, 'x'));
  const std::string db = Record("B", "1", "b") + Record("A", "1", "a");
  WriteBytes(database_, db);
  const std::string left = dir_.File(".SPKRLIB.SRT.sonobuilder-copy-x1Y2z3");
  WriteBytes(left, "left by a stopped run");
  EXPECT_EQ(0, Run());
  EXPECT_EQ(Nth(db, 2) + Nth(db, 1), ReadBytes(sorted_));
  EXPECT_FALSE(fs::exists(left));
}

TEST_F(DborderTest, MissingOrEmptyDatabaseWritesNoCopy) {
  EXPECT_EQ(1, Run());
  EXPECT_EQ("    SPKRLIB was not found.", Row(5));
  EXPECT_EQ("No sorted copy was written.", Row(6));
  EXPECT_FALSE(fs::exists(sorted_));
  EXPECT_FALSE(fs::exists(database_));

  // An empty one: the count, the reason, and an older copy left alone.
  WriteBytes(database_, "");
  WriteBytes(sorted_, "an older copy");
  ScriptedConsole con;
  EXPECT_EQ(1, RunDborder(con, SortFiles{database_, sorted_}));
  EXPECT_EQ(At({{5, "Your current SPKRLIB file has  0  records in it."}}), con.Row(5));
  EXPECT_EQ("    There is nothing to sort.", con.Row(7));
  EXPECT_EQ("No sorted copy was written.", con.Row(8));
  EXPECT_EQ("an older copy", ReadBytes(sorted_));
  EXPECT_EQ("", ReadBytes(database_));
  EXPECT_FALSE(fs::exists(sorted_ + ".tmp"));
}

TEST_F(DborderTest, APartialLastRecordIsLeftOutAndSaidSo) {
  const std::string db = Record("B", "1", "b") + Record("A", "1", "a");
  WriteBytes(database_, db + "tail");
  EXPECT_EQ(0, Run());
  EXPECT_EQ(Nth(db, 2) + Nth(db, 1), ReadBytes(sorted_));
  EXPECT_EQ(" (SPKRLIB ends in a partial record of 4 bytes, which was left out.)", Row(18));
  EXPECT_EQ(db + "tail", ReadBytes(database_));
}

// Its speed is measured by bench/database_bench.cc; a timed test would only
// measure the machine.
TEST_F(DborderTest, ThirtyThousandRecords) {
  std::mt19937 rng(11);
  std::string db;
  db.reserve(30000 * kRecordSize);
  for (int i = 0; i < 30000; ++i) {
    db += Record("MAKER" + std::to_string(rng() % 300), "M" + std::to_string(rng() % 1000), std::to_string(i));
  }
  WriteBytes(database_, db);
  EXPECT_EQ(0, Run());
  EXPECT_EQ(db.size(), ReadBytes(sorted_).size());
}

TEST(BubbleOrder, PassesAreOneMoreThanTheLongestMoveTowardsTheFront) {
  auto key = [](char c) {
    SortKey k;
    k.fill(' ');
    k[0] = static_cast<uint8_t>(c);
    return k;
  };
  const struct {
    std::string keys;
    int passes;
  } kCases[] = {{"", 1}, {"a", 1}, {"abc", 1}, {"aab", 1}, {"ba", 2}, {"bcda", 4}, {"dabc", 2}, {"bbba", 4}};
  for (const auto& c : kCases) {
    std::vector<SortKey> keys;
    for (char ch : c.keys) keys.push_back(key(ch));
    EXPECT_EQ(c.passes, OrderLikeBubbleSort(keys).passes) << c.keys;
  }
}

TEST(DborderProgram, SortsThroughThePlainStream) {
  TempDir dir{"dborder"};
  const std::string db = Record("ZETA", "1", "z") + Record("DELETED", "1", "d") + Record("ALPHA", "1", "a");
  WriteBytes(dir.File("SPKRLIB"), db);
  const std::string command =
      "cd " + dir.path() + " && timeout 300 " + std::string(SONO_BIN_DIR) + "/dborder </dev/null 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(0, WEXITSTATUS(status)) << out;
  EXPECT_NE(std::string::npos, out.find("     Sorting is complete.\n\n Thank you for your support of SONOBUILDER.\n"))
      << out;
  EXPECT_EQ(Nth(db, 3) + Nth(db, 1), ReadBytes(dir.File("SPKRLIB.SRT")));
  EXPECT_EQ(db, ReadBytes(dir.File("SPKRLIB")));
}

}  // namespace
}  // namespace sono
