// Unattended runs, a HEX file without data, and a dialog that ends while its run goes on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kesto/dialog/settings.h"
#include "platform/clock.h"
#include "standins/registry.h"
#include "tests/dialog/dialog_fixture.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

KestoStartParameters unattended(const std::string& hexFile, int startAction) {
  KestoStartParameters parameters = interactive(hexFile);
  parameters.startAction = startAction;
  parameters.unattended = 1;
  return parameters;
}

class Unattended : public DialogTest {};

TEST_F(Unattended, RunsByItselfAndClosesAfterwards) {
  const std::vector<uint8_t> code = {0x02, 0x00, 0x10};
  open();
  restart(unattended(hexFile("job.hex", 0x0000, code), 1));
  view->runModal();
  EXPECT_TRUE(view->ended());
  EXPECT_FALSE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "Operation completed successfully!");
  EXPECT_EQ(flash(0x0000, code.size()), code);
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(view->enabled(IDOK));
  EXPECT_FALSE(view->enabled(IDCANCEL));
  EXPECT_TRUE(standins::RegistryKey::open(kSettingsKey).has_value());
}

// The system's clock, except that the first sleep while "Exit" is disabled (the last
// second before an unattended run closes the dialog) first gives the dialog what
// Escape and the close box give it, and notes whether that ended the dialog.
class CancelInTheLastSecond final : public platform::Clock {
 public:
  CancelInTheLastSecond(RecordingView& view, GUI& gui) : view_(view), gui_(gui) {}
  bool frequency(uint64_t& ticksPerSecond) const override {
    return system_.frequency(ticksPerSecond);
  }
  bool counter(uint64_t& ticks) const override { return system_.counter(ticks); }
  void sleepMs(uint32_t milliseconds) const override {
    if (!tried && !view_.enabled(IDCANCEL)) {
      tried = true;
      view_.onLoop([&] { gui_.onCommand(IDCANCEL); });
      endedByCancel = view_.ended();
    }
    system_.sleepMs(milliseconds);
  }
  mutable bool tried = false;
  mutable bool endedByCancel = false;

 private:
  const platform::Clock& system_ = platform::clock();
  RecordingView& view_;
  GUI& gui_;
};

TEST_F(Unattended, EscapeAndTheCloseBoxDoNothingWhileExitIsDisabled) {
  open();
  restart(unattended(hexFile("job.hex", 0x0000, {0x02, 0x00, 0x10}), 1));
  const CancelInTheLastSecond clock(*view, *gui);
  platform::installClock(&clock);
  view->runModal();
  EXPECT_TRUE(view->ended());  // by the run's own close, a second later
  EXPECT_FALSE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "Operation completed successfully!");
  end();  // the worker is done with the clock
  platform::installClock(nullptr);
  EXPECT_TRUE(clock.tried);
  EXPECT_FALSE(clock.endedByCancel);
}

TEST_F(Unattended, ReadIntoANewFileRunsAndWritesIt) {
  open();
  program(0x0000, {0x02, 0x00, 0x10});
  const std::string path = root.file("new.hex");
  restart(unattended(path, 4));
  EXPECT_EQ(view->text(IDC_HEXFILE), path);
  view->runModal();
  EXPECT_TRUE(view->ended());
  EXPECT_FALSE(gui->failed());
  EXPECT_TRUE(presenter.boxes.empty());
  Mem8051* read = kestoReadHexFile(path.c_str(), 7);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->data[0x0001], 0x00);
  EXPECT_EQ(read->data[0x0002], 0x10);
  Mem8051Destroy(read);
  std::free(read);
}

TEST_F(Unattended, ReadIntoAMissingFolderIsSwitchedOff) {
  open();
  const std::string path = root.file("absent/new.hex");
  restart(unattended(path, 4));
  EXPECT_EQ(view->text(IDC_HEXFILE), "");
  EXPECT_EQ(view->text(IDC_STATUS), "There is no file named \"" + path + "\"");
  EXPECT_TRUE(view->postedClicks().empty());
}

TEST_F(Unattended, FailingRunShowsNoErrorBoxAndFails) {
  open();
  program(0x0000, {0x11});
  restart(unattended(hexFile("job.hex", 0x0000, {0x22}), 3));  // verify only
  view->runModal();
  EXPECT_TRUE(view->ended());
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "Verify failed!");
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_FALSE(standins::RegistryKey::open(kSettingsKey).has_value());
}

TEST_F(Unattended, HexFileWithoutDataIsAnInputErrorAndTheDialogStaysOpen) {
  open();
  program(0x0000, {0x33});
  const std::string path = hexFile("empty.hex", 0x0000, {});
  target->clearStatistics();
  restart(unattended(path, 1));
  view->runPosted();
  EXPECT_FALSE(view->ended());
  EXPECT_TRUE(gui->failed());
  EXPECT_TRUE(onlyBox("The HEX-file \"" + path + "\" holds no data.", "Input Error!",
                      standins::kMbIconError));
  EXPECT_EQ(stats().count(InstructionKind::programmingEnable), 0u);
  EXPECT_EQ(flash(0x0000, 1), std::vector<uint8_t>{0x33});
}

TEST_F(Unattended, DataAboveTheFlashIsAnInputErrorAndTheChipIsNotErased) {
  open();
  program(0x0000, {0x33});
  const std::string path = root.file("above.hex");
  Image image;
  image.write(0x0000, {0x02});
  image.write(0x8000, {0xAA});
  image.write(0xC000, {0xBB});
  ASSERT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  target->clearStatistics();
  restart(unattended(path, 1));
  view->runPosted();
  EXPECT_FALSE(view->ended());
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(captions(), std::vector<std::string>{"Input Error!"});
  EXPECT_EQ(stats().count(InstructionKind::chipErase), 0u);
  EXPECT_EQ(flash(0x0000, 1), std::vector<uint8_t>{0x33});
}

TEST_F(Unattended, AbortDuringTheRunFailsIt) {
  open();
  restart(unattended(hexFile("job.hex", 0x0000, std::vector<uint8_t>(600, 0x5A)), 1));
  bool pressed = false;
  view->onText = [&](int id, const std::string& text) {
    if (id == IDC_STATUS && text.rfind("Programming", 0) == 0 && !pressed) {
      pressed = true;
      view->postClick(IDCANCEL);
    }
  };
  view->runModal();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(view->ended());
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "User aborted action!\nDevice in unknown state.");
  EXPECT_TRUE(presenter.boxes.empty());
}

class EmptyHexFile : public DialogTest {};

TEST_F(EmptyHexFile, AskedFirstCancelStopsOkProgramsIt) {
  open();
  program(0x0000, {0x44});
  const std::string path = hexFile("empty.hex", 0x0000, {});
  target->clearStatistics();
  restart(interactive(path));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  presenter.answer(standins::kIdCancel);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(onlyBox("The HEX-file \"" + path +
                          "\" holds no data: programming only erases the device, verifying checks "
                          "nothing.\nGo on anyway?",
                      "Input Error!", standins::kMbOkCancel | standins::kMbIconQuestion));
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(stats().count(InstructionKind::programmingEnable), 0u);

  presenter.answer(standins::kIdOk);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_FALSE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "Operation completed successfully!");
  EXPECT_EQ(stats().count(InstructionKind::chipErase), 1u);
  EXPECT_EQ(flash(0x0000, 1), std::vector<uint8_t>{0xFF});
}

class DialogEnd : public DialogTest {};

TEST_F(DialogEnd, WorkerStillRunningIsStoppedAndJoinedAndTheRunFails) {
  start(interactive(hexFile("code.hex", 0, std::vector<uint8_t>(16384, 0x5A))));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  // The window goes away under the run, as when its owner is destroyed.
  view->onText = [&](int id, const std::string& text) {
    if (id == IDC_STATUS && text.rfind("Programming Memory. (Page 0x01)", 0) == 0) {
      view->endDialog();
    }
  };
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(view->ended());
  gui->finish();
  EXPECT_FALSE(gui->busy());
  EXPECT_TRUE(gui->failed());
  EXPECT_EQ(view->text(IDC_STATUS), "User aborted action!\nDevice in unknown state.");
  EXPECT_LT(stats().count(InstructionKind::writePage), 128u);  // stopped before the end
  gui.reset();  // nothing left running to touch the dialog
}

}  // namespace
}  // namespace kesto::test
