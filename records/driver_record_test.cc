#include "records/driver_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace sono {
namespace {

using Bytes = std::array<uint8_t, kRecordSize>;

Bytes RandomBytes(std::mt19937& rng) {
  Bytes b;
  for (auto& byte : b) byte = static_cast<uint8_t>(rng());
  return b;
}

TEST(DriverRecord, FieldsLieAtTheirOffsets) {
  const struct {
    NumberField field;
    FieldSpan span;
  } kNumbers[] = {
      {NumberField::kFs, {40, 6}},          {NumberField::kVasFt3, {46, 7}},
      {NumberField::kQes, {53, 7}},         {NumberField::kQms, {60, 7}},
      {NumberField::kPowerRating, {67, 7}}, {NumberField::kRe, {74, 7}},
      {NumberField::kXmaxIn, {81, 7}},      {NumberField::kPistonDiameterIn, {88, 7}},
      {NumberField::kQts, {95, 7}},         {NumberField::kVb, {142, 6}},
      {NumberField::kFb, {148, 6}},         {NumberField::kSystemOrder, {154, 6}},
      {NumberField::kEqFrequency, {160, 6}}, {NumberField::kEqDamping, {166, 6}},
  };
  const struct {
    TextField field;
    FieldSpan span;
  } kTexts[] = {
      {TextField::kModelNumber, {0, 20}},
      {TextField::kManufacturer, {20, 20}},
      {TextField::kComment, {102, 40}},
  };
  // Each field, set alone in a record of 'x', changes exactly its own bytes.
  Bytes filled;
  filled.fill('x');
  std::vector<int> owner(kRecordSize, 0);
  for (const auto& c : kNumbers) {
    DriverRecord record(filled);
    ASSERT_TRUE(record.SetNumber(c.field, 20.0f).ok());
    Bytes expected = filled;
    const uint8_t kTwenty[] = {0x00, 0x00, 0x20, 0x85};
    for (size_t i = 0; i < c.span.width; ++i) expected[c.span.offset + i] = i < 4 ? kTwenty[i] : ' ';
    EXPECT_EQ(expected, record.bytes()) << "number field at " << c.span.offset;
    EXPECT_EQ(c.span.offset, Span(c.field).offset);
    EXPECT_EQ(c.span.width, Span(c.field).width);
    for (size_t i = 0; i < c.span.width; ++i) ++owner[c.span.offset + i];
  }
  for (const auto& c : kTexts) {
    DriverRecord record(filled);
    record.SetText(c.field, "A");
    Bytes expected = filled;
    for (size_t i = 0; i < c.span.width; ++i) expected[c.span.offset + i] = i == 0 ? 'A' : ' ';
    EXPECT_EQ(expected, record.bytes()) << "text field at " << c.span.offset;
    for (size_t i = 0; i < c.span.width; ++i) ++owner[c.span.offset + i];
  }
  for (FieldSpan spare : {kSpareA, kSpareB}) {
    for (size_t i = 0; i < spare.width; ++i) ++owner[spare.offset + i];
  }
  // The 19 fields cover the record without gaps or overlaps.
  for (size_t i = 0; i < kRecordSize; ++i) EXPECT_EQ(1, owner[i]) << "byte " << i;
}

TEST(DriverRecord, TextIsCutOrBlankFilledAndReadAtFullWidth) {
  const struct {
    TextField field;
    std::string typed;
    std::string read;
  } kCases[] = {
      {TextField::kModelNumber, "ABC", "ABC" + std::string(17, ' ')},
      {TextField::kModelNumber, "1234567890123456789012345", "12345678901234567890"},
      {TextField::kManufacturer, "", std::string(20, ' ')},
      {TextField::kComment, std::string(45, 'c'), std::string(40, 'c')},
      {TextField::kComment, "  lead blanks kept", "  lead blanks kept" + std::string(22, ' ')},
      {TextField::kManufacturer, "\xe9t\x81 8-bit", "\xe9t\x81 8-bit" + std::string(11, ' ')},
  };
  for (const auto& c : kCases) {
    Bytes filled;
    filled.fill('z');  // an earlier, longer value is blanked out
    DriverRecord record(filled);
    record.SetText(c.field, c.typed);
    EXPECT_EQ(c.read, record.Text(c.field)) << c.typed;
  }
}

TEST(DriverRecord, NumberIgnoresTrailingBytesOfItsField) {
  DriverRecord record;
  ASSERT_TRUE(record.SetNumber(NumberField::kQts, 0.375f).ok());
  const size_t offset = Span(NumberField::kQts).offset;
  EXPECT_EQ(' ', record.bytes()[offset + 4]);
  EXPECT_EQ(' ', record.bytes()[offset + 6]);
  record.mutable_bytes()[offset + 4] = 0xff;
  record.mutable_bytes()[offset + 5] = 'Q';
  record.mutable_bytes()[offset + 6] = 0x00;
  EXPECT_EQ(0.375f, record.Number(NumberField::kQts));
}

TEST(DriverRecord, RefusedNumberLeavesTheRecordUnchanged) {
  std::mt19937 rng(3);
  const Bytes original = RandomBytes(rng);
  DriverRecord record(original);
  for (float bad : {NAN, INFINITY, 0x1p127f, 1e-39f}) {
    EXPECT_FALSE(record.SetNumber(NumberField::kFs, bad).ok()) << bad;
  }
  EXPECT_EQ(original, record.bytes());
}

TEST(DriverRecord, DeletedOnlyByExactCapitalsAtTheStart) {
  const struct {
    std::string model;
    std::string maker;
    bool deleted;
  } kCases[] = {
      {"DELETE", "Acme", true},
      {"X100", "DELETED BY OWNER", true},
      {"DELETEME", "", true},
      {"delete", "Delete", false},
      {" DELETE", "DELET", false},
      {"X100", "Acme DELETE", false},
  };
  for (const auto& c : kCases) {
    DriverRecord record;
    record.SetText(TextField::kModelNumber, c.model);
    record.SetText(TextField::kManufacturer, c.maker);
    EXPECT_EQ(c.deleted, record.IsDeleted()) << c.model << " / " << c.maker;
  }
}

class RecordFileTest : public testing::Test {
 protected:
  TempDir temp_{"records"};

  void WriteFile(const std::string& bytes) { WriteBytes(path_, bytes); }
  std::string ReadFile() const { return ReadBytes(path_); }
  static std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

  std::string dir_ = temp_.path();
  std::string path_ = temp_.File("SPKRLIB");

  std::mt19937 rng_{42};
};

TEST_F(RecordFileTest, MissingFileHasNoRecordsAndIsCreatedByTheFirstWrite) {
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  EXPECT_EQ(0, file.RecordCount());
  DriverRecord record;
  EXPECT_FALSE(file.Read(1, &record).ok());
  EXPECT_FALSE(file.Replace(1, record).ok());
  EXPECT_NE(0, access(path_.c_str(), F_OK)) << "a refused write must not create the file";

  const DriverRecord first(RandomBytes(rng_));
  int stored_as = 0;
  ASSERT_TRUE(file.Append(first, &stored_as).ok());
  EXPECT_EQ(1, stored_as);
  EXPECT_EQ(1, file.RecordCount());
  file.Close();
  EXPECT_EQ(AsString(first.bytes()), ReadFile());
}

TEST_F(RecordFileTest, EmptyFileGetsRecordOneFirst) {
  WriteFile("");
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  EXPECT_EQ(0, file.RecordCount());
  const DriverRecord first(RandomBytes(rng_));
  int stored_as = 0;
  ASSERT_TRUE(file.Append(first, &stored_as).ok());
  EXPECT_EQ(1, stored_as);
  file.Close();
  EXPECT_EQ(AsString(first.bytes()), ReadFile());
}

TEST_F(RecordFileTest, ReadingAndWritingBackKeepsEveryByte) {
  const Bytes a = RandomBytes(rng_), b = RandomBytes(rng_), c = RandomBytes(rng_);
  const std::string original = AsString(a) + AsString(b) + AsString(c);
  WriteFile(original);
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  ASSERT_EQ(3, file.RecordCount());
  for (int r = 1; r <= 3; ++r) {
    DriverRecord record;
    ASSERT_TRUE(file.Read(r, &record).ok());
    EXPECT_EQ(original.substr((r - 1) * kRecordSize, kRecordSize), AsString(record.bytes()));
    ASSERT_TRUE(file.Replace(r, record).ok());
  }
  EXPECT_EQ(3, file.RecordCount());
  file.Close();
  EXPECT_EQ(original, ReadFile());
}

TEST_F(RecordFileTest, RewritingOneRecordTouchesOnlyItsBytes) {
  std::string original;
  for (int i = 0; i < 3; ++i) original += AsString(RandomBytes(rng_));
  WriteFile(original);
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  DriverRecord record;
  ASSERT_TRUE(file.Read(2, &record).ok());
  ASSERT_TRUE(record.SetNumber(NumberField::kVb, 1.0f).ok());
  ASSERT_TRUE(file.Replace(2, record).ok());
  file.Close();
  std::string expected = original;
  expected.replace(kRecordSize + 142, 6, std::string("\x00\x00\x00\x81  ", 6));
  EXPECT_EQ(expected, ReadFile());
}

TEST_F(RecordFileTest, TrailingPartialRecordIsNotCountedAndIsReplacedByTheNextAppend) {
  const Bytes a = RandomBytes(rng_), b = RandomBytes(rng_);
  WriteFile(AsString(a) + AsString(b) + std::string(50, 'p'));
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  EXPECT_EQ(2, file.RecordCount());
  DriverRecord record;
  EXPECT_FALSE(file.Read(3, &record).ok());

  const DriverRecord appended(RandomBytes(rng_));
  int stored_as = 0;
  ASSERT_TRUE(file.Append(appended, &stored_as).ok());
  EXPECT_EQ(3, stored_as);
  EXPECT_EQ(3, file.RecordCount());
  file.Close();
  EXPECT_EQ(AsString(a) + AsString(b) + AsString(appended.bytes()), ReadFile());
}

TEST_F(RecordFileTest, RecordNumbersOutsideTheFileAreRefusedByNumber) {
  WriteFile(AsString(RandomBytes(rng_)) + AsString(RandomBytes(rng_)));
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  DriverRecord record;
  for (int r : {0, -1, 3, 999}) {
    const Status read = file.Read(r, &record);
    ASSERT_FALSE(read.ok()) << r;
    EXPECT_NE(std::string::npos, read.message().find("record " + std::to_string(r))) << read.message();
  }
  for (int r : {0, 3, 10}) {
    const Status write = file.Replace(r, record);
    ASSERT_FALSE(write.ok()) << r;
    EXPECT_NE(std::string::npos, write.message().find("record " + std::to_string(r))) << write.message();
  }
  EXPECT_EQ(2, file.RecordCount());
  file.Close();
  EXPECT_EQ(2 * kRecordSize, ReadFile().size());
}

TEST_F(RecordFileTest, ReadOnlyFileCanBeReadButWriteSaysWhy) {
  const Bytes a = RandomBytes(rng_);
  WriteFile(AsString(a));
  ASSERT_EQ(0, chmod(path_.c_str(), 0444));
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  DriverRecord record;
  ASSERT_TRUE(file.Read(1, &record).ok());
  EXPECT_EQ(a, record.bytes());
  const Status write = file.Replace(1, record);
  ASSERT_FALSE(write.ok());
  EXPECT_NE(std::string::npos, write.message().find("Permission denied")) << write.message();
}

// A folder, a FIFO (which would wait for a writer for ever) and a device
// (endless zeros, or nothing) are refused at once, saying what they are.
TEST_F(RecordFileTest, OnlyARegularFileIsARecordFile) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666));
  const struct {
    std::string path, what;
  } kCases[] = {{dir_, "a folder"}, {fifo, "a FIFO"}, {"/dev/zero", "a device"}, {"/dev/null", "a device"}};
  for (const auto& c : kCases) {
    RecordFile file;
    const Status open = file.Open(c.path);
    EXPECT_EQ("could not open " + c.path + ": it is " + c.what + ", not a file", open.message());
  }
}

}  // namespace
}  // namespace sono

namespace sono {
namespace {

TEST_F(RecordFileTest, AWriteThroughALinkKeepsTheLinkAndTheMode) {
  const Bytes a = RandomBytes(rng_), b = RandomBytes(rng_);
  const std::string real = dir_ + "/real";
  std::ofstream(real, std::ios::binary) << AsString(a);
  ASSERT_EQ(0, chmod(real.c_str(), 0640));
  ASSERT_EQ(0, symlink("real", path_.c_str()));
  RecordFile file;
  ASSERT_TRUE(file.Open(path_).ok());
  ASSERT_TRUE(file.Replace(1, DriverRecord(b)).ok());
  file.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(AsString(b), ReadFile());
  struct stat st;
  ASSERT_EQ(0, stat(real.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

}  // namespace
}  // namespace sono
