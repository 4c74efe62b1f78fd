// Every action from "Do It" to the end of its worker, on the virtual target at the
// dialog's 300 kHz SPI bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kesto/dialog/settings.h"
#include "standins/registry.h"
#include "tests/dialog/dialog_fixture.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;
using vtarget::InstructionKind;

constexpr const char* kSuccess = "Operation completed successfully!";
constexpr const char* kAborted = "User aborted action!\nDevice in unknown state.";
// The controls a run must switch off and then on again. IDCANCEL is left out because it stays
// usable as "Abort" during the run.
constexpr int kInputs[] = {IDC_HEXFILE,         IDC_BROWSE,
                           IDC_PROGRAM_VERIFY,  IDC_PROGRAM,
                           IDC_VERIFY,          IDC_READ,
                           IDC_FLASH_TEST,      IDC_BOOT_BLOCK,
                           IDC_READ_PROTECT,    IDC_PROTECTION,
                           IDC_CLOCK,           IDC_PORT,
                           IDC_GET_FROM_DEVICE, IDOK};

std::string contents(const std::string& path) {
  // Read in binary so that comparisons are byte for byte; a file that cannot be opened gives an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool settingsStored() {
  return standins::RegistryKey::open(kSettingsKey).has_value();
}

// The state of the dialog seen at the run's first progress report.
struct BusyView {
  // Set with the first capture, so later status texts do not overwrite it.
  bool seen = false;
  // Inputs found still enabled; an empty list is the expected outcome, and a failure prints the
  // offending ids.
  std::vector<int> enabledInputs;
  std::string exitText;
  bool exitEnabled = false;
  int focus = 0;
};

// Both watchBusy and abortAt assign the view's single text hook, so the one called last replaces
// the other. They need the view to exist, which is why the tests call them after start.
class Run : public DialogTest {
 protected:
  // Records the dialog as the worker's first report finds it (the first status text
  // after the run start's device query).
  void watchBusy() {
    view->onText = [this](int id, const std::string& text) {
      if (id != IDC_STATUS || busyView.seen) return;
      // Status texts up to and including the query's success text are skipped, and the next one
      // triggers the capture. If the query fails, that text does not come and seen stays false,
      // which the test asserts on.
      if (!queryDone) {
        queryDone = text == "Device information successfully obtained!";
        return;
      }
      busyView.seen = true;
      for (int input : kInputs) {
        // The hook runs outside the view's lock, so these getters can take it.
        if (view->isEnabled(input)) busyView.enabledInputs.push_back(input);
      }
      busyView.exitText = view->text(IDCANCEL);
      busyView.exitEnabled = view->isEnabled(IDCANCEL);
      busyView.focus = view->focused();
    };
  }
  // Presses "Abort" once a status text starting with prefix is shown.
  void abortAt(const std::string& prefix) {
    view->onText = [this, prefix](int id, const std::string& text) {
      // A search with rfind limited to position 0 is a test for a prefix. The flag keeps later
      // texts with the same prefix from posting a second click.
      if (id == IDC_STATUS && text.rfind(prefix, 0) == 0 && !abortPressed) {
        abortPressed = true;
        EXPECT_TRUE(view->isEnabled(IDCANCEL));
        // Posted rather than handled on the spot: the worker is still blocked in the call that set
        // this text, so the click is queued ahead of its next call to the view and is served
        // first.
        view->postClick(IDCANCEL);
      }
    };
  }
  // The run the abort stopped: its text, failed (the device is not as asked), no box, no
  // settings.
  void expectUserAbort() {
    // Checked first, since the other expectations say nothing about aborting if the prefix was
    // never shown. A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(abortPressed);
    EXPECT_EQ(view->text(IDC_STATUS), kAborted);
    EXPECT_TRUE(gui->failed());
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_FALSE(settingsStored());
  }
  BusyView busyView;
  // Turns true at the query's success text; the text after that one is the run's first report.
  bool queryDone = false;
  // Limits abortAt to one click and tells expectUserAbort that the click was really posted.
  bool abortPressed = false;
};

TEST_F(Run, ProgramAndVerifyShowsProgressStoresSettingsAndReturnsToIdle) {
  const std::vector<uint8_t> code = {0x02, 0x00, 0x03, 0x80, 0xFE};
  start(interactive(hexFile("blink.hex", 0x0000, code)));
  watchBusy();
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  EXPECT_FALSE(gui->failed());
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(flash(0x0000, code.size()), code);
  EXPECT_EQ(count(InstructionKind::chipErase), 1u);
  // While busy: every input off, "Exit" reads "Abort", the focus on it.
  ASSERT_TRUE(busyView.seen);
  EXPECT_TRUE(busyView.enabledInputs.empty());
  EXPECT_EQ(busyView.exitText, "Abort");
  EXPECT_TRUE(busyView.exitEnabled);
  EXPECT_EQ(busyView.focus, IDCANCEL);
  // The reports reached the status line and the progress bar, which ends at 0.
  const std::vector<std::string> texts = view->statusTexts();
  const auto shown = [&](const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(shown("Erasing Memory."));
  EXPECT_TRUE(shown("Programming Memory. (Page 0x00)"));
  EXPECT_TRUE(shown("Verifying (Page 0x00)."));
  const std::vector<int> positions = view->progressPositions();
  EXPECT_GT(*std::max_element(positions.begin(), positions.end()), 10);
  EXPECT_EQ(view->control(IDC_PROGRESS).progress, 0);
  // Refreshed device information; idle again with the focus on "Do It".
  EXPECT_EQ(view->text(IDC_DEVICE_ID), "01: Vantrel QM4870 (Rev 1)");
  EXPECT_EQ(view->text(IDC_LOCK_STATUS),
            "No Read Lock, No boot write lock,\r\nUpper 0 bytes write locked.");
  for (int input : kInputs) EXPECT_TRUE(view->enabled(input)) << input;
  EXPECT_EQ(view->text(IDCANCEL), "Exit");
  EXPECT_EQ(view->focused(), IDOK);
  EXPECT_FALSE(gui->busy());
  // The settings of the run, with the registry's types and sizes.
  const std::optional<standins::RegistryKey> key = standins::RegistryKey::open(kSettingsKey);
  ASSERT_TRUE(key.has_value());
  const std::string file = view->text(IDC_HEXFILE);
  const auto name = key->query("LastUsedHexFile", standins::RegType::kSz);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->size(), file.size() + 1);
  EXPECT_EQ(key->queryString("LastUsedHexFile"), file);
  EXPECT_EQ(key->queryDword("LastUsedPPort"), 1u);
  const auto clock = key->query("LastUsedClkFreq", standins::RegType::kBinary);
  ASSERT_TRUE(clock.has_value());
  ASSERT_EQ(clock->size(), 4u);
  float mhz = 0;
  std::memcpy(&mhz, clock->data(), 4);
  EXPECT_EQ(mhz, 24.0f);
  // A later start without parameters comes back to them.
  KestoStartParameters later = interactive();
  later.portNumber = 0;
  later.clockMHz = 0.0f;
  restart(later);
  EXPECT_EQ(view->text(IDC_HEXFILE), file);
  EXPECT_EQ(view->text(IDC_CLOCK), "24.0000");
}

TEST_F(Run, SettingsStoreThatCannotBeWrittenIsSilent) {
  start(interactive(hexFile("code.hex", 0, {0x02})));
  fs::create_directory(root.file("registry"));  // no store file can take its place
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  EXPECT_FALSE(gui->failed());
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(settingsStored());
  // Unreadable, it reads as a missing key.
  KestoStartParameters later = interactive();
  later.clockMHz = 0.0f;
  restart(later);
  EXPECT_EQ(view->text(IDC_CLOCK), "14.7456");
  EXPECT_EQ(view->text(IDC_HEXFILE), "");
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(Run, EachActionCodeOnTheDevice) {
  const std::vector<uint8_t> code = {0x75, 0x81, 0x30};
  // Differs from the file's bytes only in the last one, so a verify that stopped early would
  // wrongly pass.
  const std::vector<uint8_t> other = {0x75, 0x81, 0x31};
  const struct {
    const char* name;
    int radio;
    // A reference to one of the two vectors above, which therefore have to outlive the table.
    const std::vector<uint8_t>& onDevice;
    const char* status;
    // Also decides the flash expected afterwards: 1 erase means the file's bytes are there, 0
    // means the device kept its own.
    uint64_t erases;
    bool failed;
  } cases[] = {
      {"program", IDC_PROGRAM, other, kSuccess, 1, false},
      {"programAndVerify", IDC_PROGRAM_VERIFY, other, kSuccess, 1, false},
      {"verifySame", IDC_VERIFY, code, kSuccess, 0, false},
      {"verifyDiffers", IDC_VERIFY, other, "Verify failed!", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    program(0x0100, c.onDevice);
    // The setup has just programmed the device itself; clearing the counts leaves only what the
    // dialog's run does.
    target->clearStatistics();
    presenter.boxes.clear();
    restart(interactive(hexFile("code.hex", 0x0100, code)));
    ASSERT_TRUE(view->press(c.radio));
    ASSERT_TRUE(view->press(IDOK));
    EXPECT_EQ(view->text(IDC_STATUS), c.status);
    EXPECT_EQ(gui->failed(), c.failed);
    EXPECT_EQ(count(InstructionKind::chipErase), c.erases);
    EXPECT_EQ(flash(0x0100, code.size()), c.erases != 0 ? code : c.onDevice);
    if (c.failed) {
      EXPECT_TRUE(onlyBox(c.status, "Error!", standins::kMbIconError));
    } else {
      EXPECT_TRUE(presenter.boxes.empty());
    }
    // Only a successful run stores its settings, so the failed verify must leave no key behind.
    EXPECT_EQ(settingsStored(), !c.failed);
    end();
    close();
    // Without this the key stored by one case would still be there for the next, and
    // "verifyDiffers", which expects none, would fail.
    fs::remove(root.file("registry"));
    fs::remove(root.file("target.state"));
  }
}

// An image that carries the serial boot loader is adapted to the clock field's clock
// (24 MHz here) before it is programmed: reload value, clock byte and the id's mark.
TEST_F(Run, ABootLoaderImageIsPatchedForTheClockBeforeProgramming) {
  const std::string id = "QM4870_BOOT 1.0";
  // Covers addresses 57 to 122: 50 bytes up to address 107, the 15 characters of the id, and its
  // terminating null.
  std::vector<uint8_t> loader(107 - 57 + id.size() + 1, 0xFF);
  // The two bytes to be patched start as zero, so the values expected at 57 and 58 cannot come
  // from the file.
  loader[0] = loader[1] = 0x00;
  std::copy(id.begin(), id.end(), loader.begin() + (107 - 57));
  loader.back() = 0x00;
  start(interactive(hexFile("loader.hex", 57, loader)));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  EXPECT_EQ(flash(57, 2), (std::vector<uint8_t>{0xF6, 31}));
  // The first character of the id, "Q" in the file, is zero on the device.
  EXPECT_EQ(flash(107, 1), std::vector<uint8_t>{0x00});
}

TEST_F(Run, LockOptionsOfTheControlsAreProgrammed) {
  start(interactive(hexFile("code.hex", 0, {0x02})));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  ASSERT_TRUE(view->press(IDC_BOOT_BLOCK));
  // Sets the list directly, as press only imitates buttons. Entry 2 is the one that locks 1024
  // bytes, as the status text below confirms.
  view->select(IDC_PROTECTION, 2);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  // The missing "No" leaves the second blank before "boot"; the read lock was not ticked and keeps
  // its "No".
  EXPECT_EQ(view->text(IDC_LOCK_STATUS),
            "No Read Lock,  boot write lock,\r\nUpper 1024 bytes write locked.");
}

// Presses "Do It" twice on the same existing file: a cancelled question must leave file and device
// alone, a confirmed one must replace the file.
TEST_F(Run, ReadAsksBeforeOverwritingThenWritesTheDevice) {
  open();
  const std::vector<uint8_t> code = {0x12, 0x34, 0x56};
  // Fills the last three bytes of the flash, 0x7FFD to 0x7FFF, so a read that stops short of the
  // end is noticed.
  program(0x7FFD, code);
  const std::string path = hexFile("read.hex", 0, {0xAA});
  const std::string before = contents(path);
  restart(interactive(path));
  ASSERT_TRUE(view->press(IDC_READ));
  // The answer has to be queued before the press, which does not return until the box has been
  // dealt with.
  presenter.answer(standins::kIdCancel);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(
      onlyBox("The specified HEX-file already exists.\n Are you sure you want to overwrite it?",
              "Input Error!", standins::kMbOkCancel | standins::kMbIconQuestion));
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(count(InstructionKind::readByte), 0u);
  EXPECT_EQ(contents(path), before);

  presenter.answer(standins::kIdOk);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  EXPECT_FALSE(gui->failed());
  // The refused run read nothing, so the total belongs to the second run alone: 2 times 32768 is
  // 65536 reads.
  EXPECT_EQ(count(InstructionKind::readByte), 2u * 32768u);  // each byte read until two agree
  Mem8051* read = kestoReadHexFile(path.c_str(), 7);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(read->data + 0x7FFD, read->data + 0x8000), code);
  // The old file held 0xAA at this address, so 0xFF shows that its contents were replaced and not
  // merged.
  EXPECT_EQ(read->data[0], 0xFF);
  Mem8051Destroy(read);
  // Mem8051Destroy does not free the structure itself, so that is done here.
  std::free(read);
  EXPECT_TRUE(settingsStored());
}

// A read's file that cannot be written is refused before the device is read: in a
// folder that is not there, a folder itself, or no name at all.
TEST_F(Run, AReadIntoAPlaceThatCannotBeWrittenIsRefusedBeforeTheDevice) {
  const struct {
    const char* name;
    std::string path;
    std::string why;
  } cases[] = {
      {"FolderNotThere", root.file("missing-folder/read.hex"),
       "folder " + root.file("missing-folder") + ": No such file or directory"},
      {"AFolder", root.file(""), "it is a folder"},
      {"EmptyFileField", "", "no file is named"},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(interactive());
    presenter.boxes.clear();
    ASSERT_TRUE(view->press(IDC_READ));
    view->setText(IDC_HEXFILE, c.path);
    ASSERT_TRUE(view->press(IDOK));
    EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
    EXPECT_TRUE(gui->failed());
    EXPECT_TRUE(onlyBox("The HEX-file \"" + c.path + "\" cannot be written: " + c.why + ".",
                        "Input Error!", standins::kMbIconError));
    EXPECT_FALSE(settingsStored());
  }
}

TEST_F(Run, DataAboveTheFlashIsAnInputErrorAndNothingStarts) {
  // 0x8000 is the first address past the flash, the smallest one that must be refused.
  const std::string path = hexFile("above.hex", 0x8000, {0xAA});
  start(interactive(path));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(gui->failed());
  EXPECT_TRUE(onlyBox("The HEX-file \"" + path +
                          "\" holds data at 0x8000, above the device's flash (0x0000 to 0x7FFF).",
                      "Input Error!", standins::kMbIconError));
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
  // The status line still has its idle text, so no query and no report took place.
  EXPECT_EQ(view->text(IDC_STATUS), "Ready.");
}

TEST_F(Run, AbortInTheMiddleOfARunStopsItAndFails) {
  start(interactive(hexFile("code.hex", 0, std::vector<uint8_t>(300, 0x5A))));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  abortAt("Programming");
  ASSERT_TRUE(view->press(IDOK));
  expectUserAbort();
  // The click is posted at the first "Programming" text, and the run has to stop there, before any
  // page is written.
  EXPECT_EQ(count(InstructionKind::writePage), 0u);
  EXPECT_EQ(view->text(IDCANCEL), "Exit");
}

// An abort that comes too late for one run stays pending: the finished run keeps its success, and
// the next one is stopped.
TEST_F(Run, AbortDuringTheClosingQueryStopsTheNextRunAtItsFirstReport) {
  start(interactive(hexFile("code.hex", 0, {0x02})));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  // The refresh at the end of the run sets the device ID a second time.
  int deviceIdTexts = 0;
  view->onText = [&](int id, const std::string&) {
    // Matches the second text exactly, so the hook, which stays installed for the next press,
    // posts no further click.
    if (id == IDC_DEVICE_ID && ++deviceIdTexts == 2) view->postClick(IDCANCEL);
  };
  ASSERT_TRUE(view->press(IDOK));
  ASSERT_EQ(deviceIdTexts, 2);
  EXPECT_EQ(view->text(IDC_STATUS), kSuccess);
  // The late click was still taken as "Abort"; as "Exit" it would have ended the dialog.
  EXPECT_FALSE(view->ended());
  target->clearStatistics();
  const size_t reportsBefore = view->progressPositions().size();
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(view->text(IDC_STATUS), kAborted);
  // The pending abort takes effect before the erase, so the device keeps its contents.
  EXPECT_EQ(count(InstructionKind::chipErase), 0u);
  // One report, then the closing progress position.
  EXPECT_EQ(view->progressPositions().size(), reportsBefore + 2);
}

TEST_F(Run, FlashTestStoresNoSettingsAndTouchesNoFile) {
  const std::string path = hexFile("keep.hex", 0, {0x01});
  const std::string before = contents(path);
  // Taken along with the contents, because a rewrite with the same bytes would show only in the
  // time.
  const auto stamp = fs::last_write_time(path);
  start(interactive(path));
  ASSERT_TRUE(view->press(IDC_FLASH_TEST));
  EXPECT_FALSE(view->enabled(IDC_HEXFILE));
  // Stops the run in the first of its 20 tests, which keeps the test short.
  abortAt("Test 1/20 (All-zeros): Programming");
  ASSERT_TRUE(view->press(IDOK));
  expectUserAbort();
  EXPECT_EQ(contents(path), before);
  EXPECT_EQ(fs::last_write_time(path), stamp);
  // Idle again, the file and lock groups follow their start flags, not the radio.
  EXPECT_TRUE(view->enabled(IDC_HEXFILE));
  EXPECT_TRUE(view->enabled(IDC_BOOT_BLOCK));
}

}  // namespace
}  // namespace kesto::test
