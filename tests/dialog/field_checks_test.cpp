// The clock and file checks, "No action is selected!" and Browse.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dialog/dialog_fixture.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBadClock =
    "The given device clock frequency is incorrect.\nThe clock frequency must be between 3 and "
    "24 MHz.";

class FieldChecks : public DialogTest {};

TEST_F(FieldChecks, BadClockTextStopsDoItWithTheInputErrorBox) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"letters", "abc"},
      {"belowRange", "2.5"},
      {"aboveRange", "24.5"},
      {"empty", ""},
      {"negative", "-10"},
      {"notANumber", "nan"},
      {"infinite", "inf"},
      {"hexadecimal", "0x10"},
      {"overLong", "1" + std::string(120, '0')},
      {"overLongButFine", "10" + std::string(119, ' ')},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.boxes.clear();
    restart(interactive(hexFile("a.hex", 0, {0x02})));
    view->setText(IDC_CLOCK, c.text);
    ASSERT_TRUE(view->press(IDOK));
    EXPECT_TRUE(onlyBox(kBadClock, "Input Error!", standins::kMbIconError));
    EXPECT_TRUE(view->control(IDC_CLOCK).allSelected);
    EXPECT_EQ(view->text(IDC_CLOCK), c.text);
    EXPECT_TRUE(gui->failed());
    EXPECT_EQ(view->text(IDC_DEVICE_ID), "-");  // nothing was asked of the device
  }
  EXPECT_EQ(stats().count(vtarget::InstructionKind::programmingEnable), 0u);
}

TEST_F(FieldChecks, GoodClockTextSelectsItsTableEntryOrIsShownFormatted) {
  const struct {
    const char* name;
    const char* text;
    int selection;
    const char* shown;
  } cases[] = {
      {"integer", "24", 13, "24.0000"},        {"offTable", "10", -1, "10.0000"},
      {"tableValue", "14.7456", 8, "14.7456"}, {"leadingSpace", "  12", 6, "12.0000"},
      {"exponent", "1.6e1", 9, "16.0000"},     {"trailingText", "8 MHz", 4, "8.0000"},
      {"plusSign", "+3", 0, "3.0000"},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view->setText(IDC_CLOCK, c.text);
    ASSERT_TRUE(view->press(IDC_GET_FROM_DEVICE));
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(view->selection(IDC_CLOCK), c.selection);
    EXPECT_EQ(view->text(IDC_CLOCK), c.shown);
    EXPECT_EQ(view->text(IDC_STATUS), "Device information successfully obtained!");
  }
}

TEST_F(FieldChecks, MissingOrOverLongFileFailsTheFileCheck) {
  open();
  const std::string overLong = root.file(std::string(4100, 'x') + ".hex");
  for (const std::string& text : {root.file("absent.hex"), std::string(), root.path(), overLong}) {
    SCOPED_TRACE(text.substr(0, 60));
    for (int action : {IDC_PROGRAM_VERIFY, IDC_PROGRAM, IDC_VERIFY}) {
      presenter.boxes.clear();
      restart(interactive());
      view->setText(IDC_HEXFILE, text);
      ASSERT_TRUE(view->press(action));
      ASSERT_TRUE(view->press(IDOK));
      // A folder is said to be one after the dialog's own text.
      const std::string why = text == root.path() ? "\n\"" + text + "\" is a folder, not an image file." : "";
      EXPECT_TRUE(onlyBox("Unable to find the specified HEX-file." + why, "Input Error!",
                          standins::kMbIconError));
      EXPECT_TRUE(view->control(IDC_HEXFILE).allSelected);
      EXPECT_EQ(view->text(IDC_HEXFILE), text);  // never cut
      EXPECT_TRUE(gui->failed());
    }
  }
}

TEST_F(FieldChecks, OverLongFileNameForAReadIsRefusedNotCut) {
  open();
  restart(interactive());
  view->setText(IDC_HEXFILE, root.path() + std::string(4100, '/') + "read.hex");
  ASSERT_TRUE(view->press(IDC_READ));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(captions(), std::vector<std::string>{"Input Error!"});
  EXPECT_EQ(presenter.boxes.at(0).text, "Unable to find the specified HEX-file.");
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(stats().count(vtarget::InstructionKind::programmingEnable), 0u);
}

TEST_F(FieldChecks, NoCheckedRadioButtonIsAnInputError) {
  start(interactive(hexFile("a.hex", 0, {0x02})));
  for (int id : {IDC_PROGRAM_VERIFY, IDC_PROGRAM, IDC_VERIFY, IDC_READ, IDC_FLASH_TEST}) {
    view->check(id, false);
  }
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(onlyBox("No action is selected!", "Input Error!", standins::kMbIconError));
  EXPECT_TRUE(gui->failed());
}

TEST_F(FieldChecks, BrowseOpensASaveDialogOnlyForARead) {
  const struct {
    int radio;
    bool save;
  } cases[] = {{IDC_PROGRAM_VERIFY, false},
               {IDC_PROGRAM, false},
               {IDC_VERIFY, false},
               {IDC_READ, true},
               {IDC_FLASH_TEST, false}};
  start(interactive());
  std::vector<bool> expected;
  for (const auto& c : cases) {
    ASSERT_TRUE(view->press(c.radio));
    view->setText(IDC_HEXFILE, "kept.hex");
    if (c.radio != IDC_FLASH_TEST) {
      view->chooseNext(std::nullopt);  // cancelled
      ASSERT_TRUE(view->press(IDC_BROWSE));
      expected.push_back(c.save);
      EXPECT_EQ(view->text(IDC_HEXFILE), "kept.hex");
      EXPECT_TRUE(view->control(IDC_HEXFILE).caretAtEnd);
    } else {
      EXPECT_FALSE(view->press(IDC_BROWSE));  // the file group is disabled
    }
  }
  EXPECT_EQ(view->fileDialogs(), expected);
}

TEST_F(FieldChecks, BrowseStartsInTheFolderOfTheNamedFileAndShowsTheChoice) {
  start(interactive());
  fs::create_directory(root.file("images"));
  view->setText(IDC_HEXFILE, root.file("images/old.hex"));  // need not exist
  view->chooseNext(root.file("images/new.hex"));
  ASSERT_TRUE(view->press(IDC_BROWSE));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root.file("images")));
  EXPECT_EQ(view->text(IDC_HEXFILE), root.file("images/new.hex"));
  EXPECT_TRUE(view->control(IDC_HEXFILE).caretAtEnd);
  // A folder that does not exist leaves the current directory as it is.
  view->setText(IDC_HEXFILE, root.file("nowhere/x.hex"));
  ASSERT_TRUE(view->press(IDC_BROWSE));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root.file("images")));
  EXPECT_EQ(view->fileDialogs(), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace kesto::test
