// Editing a record: each change is written at once, every other byte stays.
#include <gtest/gtest.h>

#include "sonomain/database/database_screens.h"
#include "sonomain/database/test_database.h"
#include "sonomain/session/test_session.h"

namespace sono {
namespace {

using testing::Bytes;
using testing::NumberedRecords;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteRecords;

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_ = NumberedRecords(3);
    // Non-blank bytes after the numbers and in the spare fields: an edit
    // must keep them all.
    for (size_t i = 44; i < 46; ++i) records_[1].mutable_bytes()[i] = 'x';
    std::memcpy(records_[1].mutable_bytes().data() + 142, "ALIGNMENT-AND-SPARES", 20);
    std::memcpy(records_[1].mutable_bytes().data() + 172, "SPAREAspare-b-fifteen", 21);
    WriteRecords(path_, records_);
  }
  std::string Record(int r) { return ReadBytes(path_).substr((r - 1) * kRecordSize, kRecordSize); }

  TempDir dir_;
  std::string path_ = dir_.File("SPKRLIB");
  std::vector<DriverRecord> records_;
};

TEST_F(EditTest, ChangesOnlyTheFieldsAskedFor) {
  testing::DbSession t(path_, {"2", "3", "44.5", "12", "new, whole comment", "1", "NEW MAKER", "", "", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session));
  DriverRecord want = records_[1];
  ASSERT_TRUE(want.SetNumber(NumberField::kFs, 44.5f).ok());  // blanks after the 4 MBF bytes
  want.SetText(TextField::kComment, "new, whole comment");
  want.SetText(TextField::kManufacturer, "NEW MAKER");
  EXPECT_EQ(Bytes(want), Record(2));
  EXPECT_EQ(Bytes(records_[0]), Record(1));
  EXPECT_EQ(Bytes(records_[2]), Record(3));
  EXPECT_EQ(3 * kRecordSize, ReadBytes(path_).size());
}

TEST_F(EditTest, EachChangeIsWrittenAtOnce) {
  testing::DbSession t(path_, {"1", "3", "99"});  // input ends at the next prompt
  EXPECT_THROW(EditDriver(t.session), InputClosed);
  EXPECT_FLOAT_EQ(99, testing::RecordAt(path_, 1).Number(NumberField::kFs));
}

TEST_F(EditTest, EmptyOrZeroKeepsTheOldValue) {
  std::string want = ReadBytes(path_);
  // Fs answered 0 is its old value stored again: the same four bytes, then
  // the blanks that follow every stored number.
  want[kRecordSize + 44] = want[kRecordSize + 45] = ' ';
  testing::DbSession t(path_, {"2", "1", "", "2", "", "3", "0", "5", "", "12", "", "", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session));
  EXPECT_EQ(want, ReadBytes(path_));
}

// Each item number changes its own field, asked with its own prompt; the
// list shows every field after its label.
TEST_F(EditTest, ItemTable) {
  const struct {
    const char* item;
    const char* prompt;
    NumberField field;
  } kNumbers[] = {
      {"3", "Change the Fs to ?", NumberField::kFs},
      {"4", "Change the Vas to ?", NumberField::kVasFt3},
      {"5", "Change the Qes to ?", NumberField::kQes},
      {"6", "Change the Qms to ?", NumberField::kQms},
      {"7", "Change the Qts to ?", NumberField::kQts},
      {"8", "Change Re to ?", NumberField::kRe},
      {"9", "Change Xmax to ?", NumberField::kXmaxIn},
      {"10", "Change the Piston Diameter to ?", NumberField::kPistonDiameterIn},
      {"11", "Change the Power Rating to ?", NumberField::kPowerRating},
  };
  for (const auto& c : kNumbers) {
    WriteRecords(path_, records_);
    testing::DbSession t(path_, {"1", c.item, "77.5", "", ""});
    EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session)) << c.item;
    EXPECT_EQ(c.prompt, t.console.PromptText(2)) << c.item;
    DriverRecord want = records_[0];
    ASSERT_TRUE(want.SetNumber(c.field, 77.5f).ok());
    EXPECT_EQ(Bytes(want), Record(1)) << c.item;
  }

  WriteRecords(path_, records_);
  testing::DbSession model(path_, {"1", "2", "  NEW-MODEL  ", "", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(model.session));
  EXPECT_EQ("Change the Model Number to ?", model.console.PromptText(2));
  EXPECT_EQ("NEW-MODEL           ", testing::RecordAt(path_, 1).Text(TextField::kModelNumber));

  const std::vector<std::string> kList = {
      "Record Number =>  1",
      "(1)......... Manufacturer  => MAKER1",
      "(2)......... Model Number  => NEW-MODEL",
      "(3)......... Free air resonance= 21  Hz,",
      "(4)....................... Vas = 3  ft^3",
      "(5)....................... Qes = 0.5",
      "(6)....................... Qms = 2",
      "(7)....................... Qts = 0.4",
      "(8)........................ Re = 6  Ohms",
      "(9)....................... Xmax= 0.25  in.",
      "(10)............ Piston Diameter= 8  in.",
      "(11)...................... Power= 50  Watts, RMS",
      "(12) .. Comment =>comment 1",
  };
  const ScreenImage& list = model.console.prompts()[3];
  for (size_t i = 0; i < kList.size(); ++i) EXPECT_EQ(kList[i], list.Row(static_cast<int>(i) + 1)) << i;
}

TEST_F(EditTest, TheListAndItsPrompts) {
  testing::DbSession t(path_, {"1", "10", "9", "", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session));
  const std::vector<std::string> prompts = t.console.PromptTexts();
  ASSERT_EQ(5u, prompts.size());
  EXPECT_EQ("Enter the Driver Record Number for EDIT (RETURN to Quit) ?", prompts[0]);
  EXPECT_EQ("EDIT WHICH ONE OF THESE PARAMETERS ?", prompts[1]);
  EXPECT_EQ("Change the Piston Diameter to ?", prompts[2]);
  const ScreenImage& list = t.console.prompts()[3];
  EXPECT_EQ("Record Number =>  1", list.Row(1));
  EXPECT_EQ("(1)......... Manufacturer  => MAKER1", list.Row(2));
  EXPECT_EQ("(3)......... Free air resonance= 21  Hz,", list.Row(4));
  EXPECT_EQ("(10)............ Piston Diameter= 9  in.", list.Row(11));
  EXPECT_EQ("(11)...................... Power= 50  Watts, RMS", list.Row(12));
  EXPECT_EQ("(12) .. Comment =>comment 1", list.Row(13));
  EXPECT_EQ("     Press RETURN to SAVE this record.", list.Row(15));
  // The numbers as stored are copied into the design, without Q completion.
  EXPECT_FLOAT_EQ(9, t.state.PistonDiameterIn);
  EXPECT_FLOAT_EQ(0.4f, t.state.Qts);
}

TEST_F(EditTest, NumbersWithoutARecordAskAgainAndWriteNothing) {
  const std::string before = ReadBytes(path_);
  testing::DbSession t(path_, {"4", "-2", "999"});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session));
  EXPECT_EQ(before, ReadBytes(path_));
  const std::string text = t.console.screen().Text();
  EXPECT_NE(std::string::npos, text.find("There is no record 4: "));
  EXPECT_NE(std::string::npos, text.find("There is no record -2: "));
}

TEST_F(EditTest, UnstorableNumberLeavesTheRecord) {
  const std::string before = ReadBytes(path_);
  testing::DbSession t(path_, {"2", "4", "3E38", "", "", ""});
  EXPECT_EQ(Screen::kDatabaseMenu, EditDriver(t.session));
  EXPECT_EQ(before, ReadBytes(path_));
}

}  // namespace
}  // namespace sono
