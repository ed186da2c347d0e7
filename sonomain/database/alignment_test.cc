// The alignment screen: load into the defaults, save the five fields only.
#include <gtest/gtest.h>

#include "model/simulation.h"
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

// Each test gets its own temporary SPKRLIB file with three records. Record numbers start at 1, so
// the record 2 used by Designed() is records_[1]. The records stay in memory as the picture of the
// file before the test.
class AlignmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records_ = NumberedRecords(3);
    // Marks that a save has to leave alone. They are in records_[1], from which the save test
    // builds its expected record, so losing them would show up in the comparison of the whole
    // file.
    std::memcpy(records_[1].mutable_bytes().data() + 44, "xx", 2);  // after Fs's MBF bytes
    std::memcpy(records_[1].mutable_bytes().data() + 172, "SPAREAspare-b-fifteen", 21);
    WriteRecords(path_, records_);
  }
  // A database driver, record 2, after a design pass.
  static void Designed(DesignState& st) {
    // 1 stands for a driver from the database here; the last part of ChoicesAndTheHandTypedDriver
    // sets 2 to get the hand-typed case.
    st.OpeningChoice = 1;
    st.RecordNumber = 2;
    // Each default differs from the present value of the same quantity set below, for example 3.5
    // against 2.5 for Vb. A mix-up of the two sets then fails a test.
    st.DefaultVb = 3.5f, st.DefaultFb = 28, st.DefaultOrder = 4, st.DefaultEqFrequency = 28,
    st.DefaultEqDamping = 0.52f;
    st.Vb = 2.5f, st.Fb = 31, st.SystemOrder = 5, st.EqFrequency = 35, st.EqDamping = 10000;
  }
  TempDir dir_;
  std::string path_ = dir_.File("SPKRLIB");
  std::vector<DriverRecord> records_;
};

TEST_F(AlignmentTest, ShowsBothColumns) {
  // The single empty answer is RETURN at the choice, which means 3, so the screen is drawn once
  // and left.
  testing::DbSession t(path_, {""});
  Designed(t.state);
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(t.session));
  // The screen as it stood at the first prompt.
  const ScreenImage& shown = t.console.prompts()[0];
  EXPECT_EQ(" Record Number   2", shown.Row(1));
  EXPECT_EQ("   Model          M2", shown.Row(2));
  EXPECT_EQ("ALIGNMENT FACTOR:            Current value                 File value", shown.Row(6));
  EXPECT_EQ("Box Volume                    3.5  Ft^3                     1  Ft^3", shown.Row(8));
  EXPECT_EQ("Order                         4                             4", shown.Row(10));
  EXPECT_EQ("D factor                      0.52                          0", shown.Row(12));
  EXPECT_EQ("    Your choice is...  (3)  ?", t.console.PromptText(0));
  EXPECT_EQ(22, t.console.prompt_rows()[0]);
}

TEST_F(AlignmentTest, SaveWritesTheFiveFieldsAndKeepsEveryOtherByte) {
  // "2" saves and brings the menu back, so a second answer is needed to leave.
  testing::DbSession t(path_, {"2", "3"});
  Designed(t.state);
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(t.session));
  // Starts from the record as written in SetUp and changes only the five fields, so the expected
  // bytes include everything that must be kept.
  DriverRecord want = records_[1];
  ASSERT_TRUE(want.SetNumber(NumberField::kVb, 2.5f).ok());
  ASSERT_TRUE(want.SetNumber(NumberField::kFb, 31).ok());
  ASSERT_TRUE(want.SetNumber(NumberField::kSystemOrder, 5).ok());
  ASSERT_TRUE(want.SetNumber(NumberField::kEqFrequency, 35).ok());
  ASSERT_TRUE(want.SetNumber(NumberField::kEqDamping, 10000).ok());
  const std::string bytes = ReadBytes(path_);
  // Compares the whole file, which also catches a write to a neighbouring record or a change in
  // the file's length.
  EXPECT_EQ(Bytes(records_[0]) + Bytes(want) + Bytes(records_[2]), bytes);
  // Shown again with the saved values in the file column.
  const ScreenImage& again = t.console.prompts()[1];
  // Only the file column has changed: the current column shows DefaultVb, still 3.5, while the
  // value saved was Vb, 2.5.
  EXPECT_EQ("Box Volume                    3.5  Ft^3                     2.5  Ft^3", again.Row(8));
  EXPECT_EQ("D factor                      0.52                          10000", again.Row(12));
  EXPECT_EQ(0, t.state.AlignmentLoaded);
}

TEST_F(AlignmentTest, LoadSetsTheDefaults) {
  std::vector<DriverRecord> records = records_;
  ASSERT_TRUE(records[1].SetNumber(NumberField::kVb, 2.25f).ok());
  ASSERT_TRUE(records[1].SetNumber(NumberField::kSystemOrder, 6).ok());
  ASSERT_TRUE(records[1].SetNumber(NumberField::kEqDamping, 0.7f).ok());
  WriteRecords(path_, records);
  const std::string before = ReadBytes(path_);
  // "1" loads, and the empty answer meets the prompt that holds the instructions on the screen.
  testing::DbSession t(path_, {"1", ""});
  Designed(t.state);
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(t.session));
  const DesignState& st = t.state;
  EXPECT_EQ(1, st.AlignmentLoaded);
  EXPECT_FLOAT_EQ(2.25f, st.DefaultVb);
  // Fb and the EQ frequency were not set above, so the 20 comes from the generated record. It
  // differs from the 28 in Designed(), which shows that the default was really replaced.
  EXPECT_FLOAT_EQ(20, st.DefaultFb);
  EXPECT_FLOAT_EQ(20, st.DefaultFbOrder6);
  EXPECT_FLOAT_EQ(6, st.DefaultOrder);
  EXPECT_FLOAT_EQ(20, st.DefaultEqFrequency);
  EXPECT_FLOAT_EQ(20, st.DefaultEqFrequencyOrder6);
  EXPECT_FLOAT_EQ(0.7f, st.DefaultEqDamping);
  EXPECT_FLOAT_EQ(2.5f, st.Vb);  // the present values stay
  // Loading must not write to the file.
  EXPECT_EQ(before, ReadBytes(path_));
  const ScreenImage& shown = t.console.prompts()[1];
  EXPECT_EQ("    Now ...", shown.Row(14));
  EXPECT_EQ("    enter the newly loaded defaults.", shown.Row(18));
  // The QUIT option stood on this row and has to be gone.
  EXPECT_EQ("", shown.Row(20));
  EXPECT_EQ("          Press RETURN to Quit this menu now.", t.console.PromptText(1));
}

// Loaded, then the change menu's "all parameters" with RETURN at every
// prompt: the next design is the stored alignment.
TEST_F(AlignmentTest, LoadedAlignmentIsTheNextPassOnReturn) {
  std::vector<DriverRecord> records = records_;
  // All five differ from both the defaults and the present values in Designed(), so the final
  // checks can pass only with values that came from the file.
  const std::pair<NumberField, float> kStored[] = {
      {NumberField::kVb, 2.25f},   {NumberField::kFb, 33},        {NumberField::kSystemOrder, 6},
      {NumberField::kEqFrequency, 40}, {NumberField::kEqDamping, 0.7f},
  };
  for (const auto& [field, value] : kStored) ASSERT_TRUE(records[1].SetNumber(field, value).ok());
  WriteRecords(path_, records);
  // Load, RETURN; output menu RETURN (change menu), 3 (all); order, Vb, Fb,
  // D and EQ frequency by RETURN; the input ends at the next output menu.
  testing::DbSession t(path_, {"1", "", "", "3", "", "", "", "", ""});
  DesignState& st = t.state;
  Designed(st);
  // The run starts at the alignment screen, so no earlier screen has filled in the driver. Its
  // values are set by hand, and ComputeDerivedDriver is called once they are all in place.
  st.Fs = 30, st.Qes = 0.5f, st.Qms = 2, st.Qts = 0.4f, st.VasFt3 = 3;
  st.Re = 6, st.PistonDiameterIn = 8, st.XmaxIn = 0.25f, st.PowerRating = 50;
  ComputeDerivedDriver(st);
  // Running out of answers is the planned end: the next prompt throws InputClosed, which stops the
  // screens from going round for ever.
  EXPECT_THROW(RunFrom(t.session, Screen::kAlignmentLoadSave), InputClosed);
  // All answers must be used up. One left over would mean that a prompt was skipped and that the
  // later answers went to the wrong questions.
  EXPECT_EQ(0u, t.console.remaining());
  EXPECT_FLOAT_EQ(2.25f, st.Vb);
  EXPECT_FLOAT_EQ(33, st.Fb);
  EXPECT_FLOAT_EQ(6, st.SystemOrder);
  EXPECT_FLOAT_EQ(0.7f, st.EqDamping);
  EXPECT_FLOAT_EQ(40, st.EqFrequency);
  EXPECT_NE(std::string::npos, t.console.screen().Text().find("Choose the type of OUTPUT"));
}

TEST_F(AlignmentTest, ChoicesAndTheHandTypedDriver) {
  // 1.5 is not rounded to a choice, 4 and -1 are outside the menu, and 0 counts as the default 3
  // and ends the loop. That makes four prompts, all on row 22.
  testing::DbSession t(path_, {"1.5", "4", "-1", "0"});
  Designed(t.state);
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(t.session));
  EXPECT_EQ(std::vector<int>({22, 22, 22, 22}), t.console.prompt_rows());
  EXPECT_EQ(0, t.state.AlignmentLoaded);
  // Each refused choice is rubbed out before the question comes again.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ("    Your choice is...  (3)  ?", t.console.PromptText(i)) << i;

  // The session has no answers at all, since this route must return without asking anything.
  testing::DbSession by_hand(path_, {});
  Designed(by_hand.state);
  by_hand.state.OpeningChoice = 2;
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(by_hand.session));
  EXPECT_TRUE(by_hand.console.prompts().empty());
  // Twenty-five empty rows: the screen was not touched either.
  EXPECT_EQ(std::string(25, '\n'), by_hand.console.screen().Text());
}

TEST_F(AlignmentTest, MissingRecordIsReportedNotWritten) {
  const std::string before = ReadBytes(path_);
  testing::DbSession t(path_, {""});
  Designed(t.state);
  // The file holds three records, so the read fails and the screen returns before a choice or a
  // save can be made.
  t.state.RecordNumber = 7;
  EXPECT_EQ(Screen::kOutputMenu, AlignmentLoadSave(t.session));
  EXPECT_EQ(before, ReadBytes(path_));
  EXPECT_NE(std::string::npos, t.console.screen().Text().find("The driver's record cannot be read"));
}

}  // namespace
}  // namespace sono
