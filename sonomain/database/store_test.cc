// Storing a new driver, checked on the bytes of the file.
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

// Runs StoreDriver on a SPKRLIB file in a temporary folder, feeding it scripted answers in the
// order its prompts appear. Afterwards the tests compare the bytes or fields of the file, the
// returned Screen, the session state and the console's snapshots, one per prompt. Since answers
// are matched to prompts only by position, a prompt added to or removed from the entry screen
// shifts every answer behind it, and the snapshot indexes too.
class StoreTest : public ::testing::Test {
 protected:
  // The answers of one entry screen, from the model number to Xmax in inches.
  static std::vector<std::string> Entry(std::vector<std::string> tail) {
    std::vector<std::string> a = {""};  // RETURN to continue
    // The callers also end the tail with the reply to the question whether to use the new driver,
    // since StoreDriver asks it after a successful store.
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  }
  // Records are numbered from 1, so the file size divided by the record size is the number of the
  // last one. The file is read afresh on each call.
  DriverRecord Last() { return testing::RecordAt(path_, static_cast<int>(ReadBytes(path_).size() / kRecordSize)); }
  // This must stay declared before path_, whose initializer calls dir_.File; members are
  // initialized in declaration order.
  TempDir dir_;
  std::string path_ = dir_.File("SPKRLIB");
};

// The typed order is not the stored order: the piston diameter (0.5) is asked before Xmax (1), but
// Xmax comes first in the record. Different values for the two make a swap visible.
TEST_F(StoreTest, AppendsTheRecordByteForByte) {
  std::vector<DriverRecord> records = NumberedRecords(12);
  // The spare fields of the last record come along into the new one.
  std::memcpy(records.back().mutable_bytes().data() + 172, "SPAREAspare-b-fifteen", 21);
  WriteRecords(path_, records);
  const std::string before = ReadBytes(path_);

  // With 12 records in the file, StoreDriver copies record 12 as its starting point and announces
  // number 13. The final n declines to use the driver, which leads back to the database menu.
  testing::DbSession t(path_, Entry({"WOOF-1", "ACME, Inc.", "kept, with \"quotes\"", "20", "1", "0.5", "4", "0",
                                 "4", "1", "0.5", "1", "n"}));
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  EXPECT_EQ(std::string(19, ' ') + "The Next Record Number is going to be =>  13", t.console.prompts()[0].Row(10));
  EXPECT_EQ(13, t.state.RecordNumber);

  const std::string after = ReadBytes(path_);
  ASSERT_EQ(13 * kRecordSize, after.size());
  // Appending must leave the 12 earlier records untouched, so the old content has to be an exact
  // prefix of the new.
  EXPECT_EQ(before, after.substr(0, before.size()));
  // The numeric pieces pass an explicit length because they contain zero bytes; built from the
  // pointer alone, a string would stop at the first of them. No prompt asks for the values from Vb
  // to the D factor: FillRecord sets the kNewRecordAlignment fields itself, while the spare text
  // at the end comes from the copied record.
  const std::string want = std::string("WOOF-1              ") +  // ModelNumber
                           "ACME, Inc.          " +                // Manufacturer
                           std::string("\x00\x00\x20\x85  ", 6) +  // Fs 20
                           std::string("\x00\x00\x00\x81   ", 7) + // Vas 1
                           std::string("\x00\x00\x00\x80   ", 7) + // Qes 0.5
                           std::string("\x00\x00\x00\x83   ", 7) + // Qms 4
                           std::string("\x00\x00\x00\x83   ", 7) + // power 4
                           std::string("\x00\x00\x00\x81   ", 7) + // Re 1
                           std::string("\x00\x00\x00\x81   ", 7) + // Xmax 1
                           std::string("\x00\x00\x00\x80   ", 7) + // piston 0.5
                           std::string("\x00\x00\x00\x00   ", 7) + // Qts 0
                           "kept, with \"quotes\"                     " +
                           std::string("\x00\x00\x00\x81  ", 6) +  // Vb 1
                           std::string("\x00\x00\x20\x85  ", 6) +  // Fb 20
                           std::string("\x00\x00\x00\x83  ", 6) +  // order 4
                           std::string("\x00\x00\x20\x85  ", 6) +  // EQ frequency 20
                           std::string("\x00\x00\x00\x00  ", 6) +  // D factor 0
                           "SPAREAspare-b-fifteen";
  // Checks the expected text itself before it is compared: 20 + 20 + 6 + 8 * 7 + 40 + 5 * 6 + 21 =
  // 193 bytes.
  ASSERT_EQ(kRecordSize, want.size());
  EXPECT_EQ(want, after.substr(12 * kRecordSize));
  // The state keeps the comment as typed, while the record pads it with blanks to 40 characters.
  EXPECT_EQ("kept, with \"quotes\"", t.state.DriverComment);

  // The entry screen: text prompts without a question mark, numbers with it,
  // each on its own row; the Qts-only note in the prompt colour.
  EXPECT_EQ(std::vector<int>({12, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20}), t.console.prompt_rows());
  const std::vector<std::string> kPrompts = {
      std::string(19, ' ') + "Press RETURN to Continue (or 999 to quit) ?",
      "Driver Model Number",
      "Driver Manufacturer",
      "Comment",
      "Fs  (Free air Resonance) ?",
      "Driver Vas (Ft^3)               ?",
      "Qes (Electrical Q factor, Enter 0 if you only have Qts)?",
      "Qms (Mechanical Q factor, Enter 0 if you only have Qts)?",
      "Qts (Total Q factor, Enter 0 if you had Qes, Qms above. )?",
      "Thermal Power Rating (Watts RMS) ?",
      "Re  (Voice coil D.C. resistance) ?",
      "Piston diameter (inches)         ?",
      "Xmax  (Peak excursion, inches)   ?",
      "Do you want to use these parameters now? (Y) ?",
  };
  EXPECT_EQ(kPrompts, t.console.PromptTexts());
  // Snapshot 6 is the Qes prompt, the first one after the note is printed. Vas is asked on row 6,
  // a blank line takes row 7, the note rows 8 to 11 and another blank line row 12, which puts Qes
  // on row 13.
  const ScreenImage& entry = t.console.prompts()[6];
  EXPECT_EQ("  If you only know the Q Total, SONOBUILDER will assume Qms", entry.Row(8));
  EXPECT_EQ(" to EDIT the data file when you have the real values.", entry.Row(11));
  EXPECT_EQ(10, entry.at(8, 3).fg);
  EXPECT_EQ(3, entry.at(2, 1).fg);
  EXPECT_EQ(3, entry.at(13, 1).fg);
}

// A zero for Vas in cubic feet or for Xmax in inches brings up the same question in litres or
// millimetres, so this script has two answers more than the plain entry.
TEST_F(StoreTest, OtherUnitsAndCutTexts) {
  WriteRecords(path_, NumberedRecords(1));
  testing::DbSession t(path_, Entry({std::string(25, 'M'), "MAKER", std::string(50, 'c'), "30", "0", "28.3", "0", "0",
                                 "0.38", "100", "8", "10", "0", "6.35", "N"}));
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  const DriverRecord r = Last();
  EXPECT_EQ(std::string(20, 'M'), r.Text(TextField::kModelNumber));
  EXPECT_EQ(std::string(40, 'c'), r.Text(TextField::kComment));
  // 28.3 litres become about 0.999 cubic feet, and 6.35 mm become about 0.25 inch. The record
  // holds only the converted values.
  EXPECT_FLOAT_EQ(28.3f * 0.03531f, r.Number(NumberField::kVasFt3));
  EXPECT_FLOAT_EQ(6.35f * 0.03937008f, r.Number(NumberField::kXmaxIn));
  // The state keeps the litres as typed; when cubic feet are given it holds the marker 1 instead.
  EXPECT_FLOAT_EQ(28.3f, t.state.VasLiters);
  // Qts only: kept as typed, nothing derived.
  EXPECT_EQ(0, r.Number(NumberField::kQes));
  EXPECT_EQ(0, r.Number(NumberField::kQms));
  EXPECT_FLOAT_EQ(0.38f, r.Number(NumberField::kQts));
  // The unit switches ask at the same rows.
  const std::vector<int> rows = t.console.prompt_rows();
  EXPECT_EQ(6, rows[5]);
  EXPECT_EQ(6, rows[6]);
  // Asked over the first prompt, whose answer still stands after it.
  EXPECT_EQ("Driver Vas (liters^3)           ? 0", t.console.PromptText(6));
  EXPECT_EQ(19, rows[13]);
  EXPECT_EQ(19, rows[14]);
  // Both Xmax labels are padded to the same width, so the 0 typed for inches stands right behind
  // the new question mark.
  EXPECT_EQ("Xmax  (Peak excursion, mm.)      ? 0", t.console.PromptText(14));
}

// Vas gets 0 and 0, then 2 cubic feet; Xmax gets 0 and 0, then 0.3 inch. Each loop must return to
// its first unit after a double zero.
TEST_F(StoreTest, ZeroInBothUnitsAsksAgain) {
  WriteRecords(path_, NumberedRecords(1));
  testing::DbSession t(path_, Entry({"M", "K", "", "30", "0", "0", "2", "0.5", "2", "0", "50", "6", "8", "0", "0",
                                 "0.3", "n"}));
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  // No answer may be left over, which shows that both loops stopped at the first usable value.
  EXPECT_EQ(0u, t.console.remaining());
  EXPECT_FLOAT_EQ(2, Last().Number(NumberField::kVasFt3));
  EXPECT_FLOAT_EQ(0.3f, Last().Number(NumberField::kXmaxIn));
}

// No file exists yet, so there is no last record to copy and the first write creates the file. The
// empty last answer counts as yes, because only n or N declines.
TEST_F(StoreTest, EmptyFileGetsRecordOneWithBlankSpares) {
  testing::DbSession t(path_, Entry({"M", "K", "c", "30", "2", "0.5", "2", "0", "50", "6", "8", "0.3", ""}));
  EXPECT_EQ(Screen::kRecordDisplay, StoreDriver(t.session));
  EXPECT_EQ(1, t.state.RecordNumber);
  const std::string bytes = ReadBytes(path_);
  ASSERT_EQ(kRecordSize, bytes.size());
  // The spare bytes run from offset 172 to the end of the record: 193 - 172 = 21 blanks.
  EXPECT_EQ(std::string(21, ' '), bytes.substr(172));
}

TEST_F(StoreTest, QuitBeforeTheEntryWritesNothing) {
  WriteRecords(path_, NumberedRecords(3));
  const std::string before = ReadBytes(path_);
  // The answer list is given without Entry, whose leading RETURN would have answered the prompt
  // that takes the 999.
  testing::DbSession t(path_, {"999"});
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  EXPECT_EQ(before, ReadBytes(path_));
}

TEST_F(StoreTest, FullFileRefusesRecord999) {
  WriteRecords(path_, NumberedRecords(998));
  const std::string before = ReadBytes(path_);
  // The single RETURN answers the pause after the message; the entry screen is never reached.
  testing::DbSession t(path_, {""});
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  EXPECT_EQ(before, ReadBytes(path_));
  EXPECT_NE(std::string::npos, t.console.screen().Text().find("The SPKRLIB file is full: it holds 998 drivers."));
}

TEST_F(StoreTest, MissingFolderIsRefusedBeforeTheEntryScreen) {
  const std::string folder = dir_.File("nosuch");
  testing::DbSession t(folder + "/SPKRLIB", {""});
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  // The refusal must not create the folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(std::string(19, ' ') + "The folder " + folder + " does not exist.", t.console.prompts()[0].Row(10));
  EXPECT_EQ(std::vector<std::string>({"Press RETURN to continue."}), t.console.PromptTexts());
}

TEST_F(StoreTest, UnstorableValueIsAskedAgain) {
  WriteRecords(path_, NumberedRecords(1));
  // 2E38 fits a float, whose limit is about 3.4E38, but not the driver file, so the Fs question
  // comes again and takes the 30.
  testing::DbSession t(path_, Entry({"M", "K", "c", "2E38", "30", "2", "0.5", "2", "0", "50", "6", "8", "0.3", "n"}));
  EXPECT_EQ(Screen::kDatabaseMenu, StoreDriver(t.session));
  EXPECT_FLOAT_EQ(30, Last().Number(NumberField::kFs));
  // Snapshot 4 is the first Fs prompt and 5 its repeat, which must still show the reason for the
  // refusal.
  EXPECT_NE(std::string::npos, t.console.prompts()[5].Text().find("too large or too small for the driver file"));
}

TEST_F(StoreTest, UsingTheNewDriverShowsIt) {
  WriteRecords(path_, NumberedRecords(4));
  // After y, the two empty answers belong to RecordDisplay: the first accepts the driver, the
  // second reads as 0 and becomes a count of one driver.
  testing::DbSession t(path_, Entry({"NEW", "K", "c", "30", "2", "0.5", "2", "0", "50", "6", "8", "0.3", "y", "", ""}));
  EXPECT_EQ(Screen::kRecordDisplay, StoreDriver(t.session));
  EXPECT_EQ(Screen::kBeginDesign, RecordDisplay(t.session));
  EXPECT_EQ(5, t.state.RecordNumber);
  // The model comes back from the record, so it carries the padding to 20 characters.
  EXPECT_EQ("NEW                 ", t.state.DriverModel);
  // Qts was typed and stored as 0; loading completes it from Qes 0.5 and Qms 2 as 0.5 * 2 / (0.5 +
  // 2) = 0.4.
  EXPECT_FLOAT_EQ(0.4f, t.state.Qts);
}

}  // namespace
}  // namespace sono
