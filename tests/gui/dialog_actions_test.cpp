// The real dialog clicked as a user clicks it, on a virtual target: a run with its
// progress, an abort, the clock check's box and the file dialog.
#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "kesto/dialog/control_ids.h"
#include "kesto/kesto.h"
#include "standins/message_box.h"
#include "tests/engine/device_fixture.h"
#include "tests/gui/dialog_fixture.h"

namespace kesto::test {
namespace {

using namespace dialog;

constexpr const char* kSuccess = "Operation completed successfully!";

class DialogActions : public DialogTest {
 protected:
  // Idle again: "Do It" enabled, the button reading "Exit", and the run's end handled
  // (the focus back on "Do It"). Before that last step the behaviour is still busy, and
  // takes a click on "Exit" as a request to abort.
  static bool idle(DialogDriver& driver) {
    return driver.control(IDOK)->IsThisEnabled() && driver.label(IDCANCEL) == "Exit" &&
           wxWindow::FindFocus() == driver.control(IDOK);
  }
};

// The reports the engine gives for programming and verifying the file, as a run of
// the dialog would get them.
std::vector<Report> reportsOfAProgramRun(const std::string& hexFile) {
  ProgressRecorder recorder;
  Mem8051* image = kestoReadHexFile(hexFile.c_str(), 7);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(kestoQM4870SPItransaction(image, kestoGetParPortBaseAdr(1), 24e6f, KESTO_MAX_SPI_HZ,
                                      KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0,
                                      &ProgressRecorder::callback, nullptr),
            KESTO_RESULT_SUCCESS);
  Mem8051Destroy(image);
  std::free(image);
  return recorder.reports;
}

TEST_F(DialogActions, DoItProgramsTheFileAndPaintsEveryReport) {
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.onGui([&] { driver.recordFrames(); });
    driver.click(IDOK);
    // At the end the focus goes back to "Do It".
    ASSERT_TRUE(driver.waitUntil([&] {
      return driver.label(IDC_STATUS) == kSuccess && idle(driver) &&
             wxWindow::FindFocus() == driver.control(IDOK);
    }));
    driver.onGui(
        [&] { EXPECT_EQ(static_cast<wxGauge*>(driver.control(IDC_PROGRESS))->GetValue(), 0); });
    driver.exit();
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(verifyDevice(blinkHex()), KESTO_RESULT_SUCCESS);

  // Each report was on the screen, text and bar, before the engine went on: the
  // painted frames hold every report in order.
  const std::vector<PaintedFrame> frames = driver.frames();
  const std::vector<Report> reports = reportsOfAProgramRun(blinkHex());
  ASSERT_GT(reports.size(), 3u);
  size_t next = 0;
  int between = 0;
  for (const PaintedFrame& frame : frames) {
    if (next < reports.size() && frame.status == reports[next].text &&
        frame.progress == reports[next].percent) {
      ++next;
    }
    between += frame.progress > 0 && frame.progress < 100;
  }
  EXPECT_EQ(next, reports.size()) << "report " << next << " was not painted: "
                                  << (next < reports.size() ? reports[next].text : "");
  EXPECT_GT(between, 1);
  EXPECT_EQ(frames.back().status, kSuccess);
}

TEST_F(DialogActions, AbortStopsTheRunningFlashTest) {
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.click(IDC_FLASH_TEST);
    ASSERT_TRUE(driver.waitUntil([&] { return !driver.control(IDC_BROWSE)->IsThisEnabled(); }));
    driver.click(IDOK);
    // Busy, and the engine has reported progress.
    ASSERT_TRUE(driver.waitUntil([&] {
      return driver.label(IDCANCEL) == "Abort" &&
             static_cast<wxGauge*>(driver.control(IDC_PROGRESS))->GetValue() > 0;
    }));
    driver.click(IDCANCEL);
    ASSERT_TRUE(driver.waitUntil([&] { return idle(driver); }));
    driver.onGui([&] {
      EXPECT_EQ(driver.label(IDC_STATUS), "User aborted action!\nDevice in unknown state.");
    });
    driver.exit();
  });
  EXPECT_EQ(answer, 1);  // a stopped run did not do what was asked
  EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(DialogActions, BadClockTextShowsTheInputErrorBoxAndSelectsTheText) {
  driver.answer(wxID_OK);
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.click(IDC_CLOCK);
    driver.onGui([&] { static_cast<wxComboBox*>(driver.control(IDC_CLOCK))->SelectAll(); });
    driver.type("abc");
    ASSERT_TRUE(driver.waitUntil([&] { return driver.label(IDC_CLOCK) == "abc"; }));
    driver.click(IDOK);
    ASSERT_TRUE(driver.waitUntil([&] { return !driver.boxes().empty(); }));
    driver.onGui([&] {
      long from = -1, to = -1;
      static_cast<wxComboBox*>(driver.control(IDC_CLOCK))->GetSelection(&from, &to);
      EXPECT_EQ(from, 0);
      EXPECT_EQ(to, 3);
      EXPECT_EQ(driver.label(IDC_STATUS), "Ready.");
    });
    driver.exit();
  });
  EXPECT_EQ(answer, 1);  // the last attempt failed
  const std::vector<AnsweredBox> boxes = driver.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Input Error!");
  EXPECT_EQ(boxes[0].text,
            "The given device clock frequency is incorrect.\n"
            "The clock frequency must be between 3 and 24 MHz.");
  EXPECT_EQ(boxes[0].style & (wxICON_MASK | wxOK | wxCANCEL | wxYES_NO), wxICON_ERROR | wxOK);
}

// Browse opens the file dialog the checked action asks for; the chosen file lands in
// the file field with the caret at its end.
TEST_F(DialogActions, BrowseOpensTheFileDialogOfTheAction) {
  const struct {
    const char* name;
    int radio;
    bool save;
    const char* typed;   // the name given in the file dialog
    const char* chosen;  // what the file field shows then
  } cases[] = {
      {"program: open an existing file", IDC_PROGRAM_VERIFY, false, "given.hex", "given.hex"},
      {"verify: open an existing file without an extension", IDC_VERIFY, false, "noext", "noext"},
      {"read: save, default extension", IDC_READ, true, "readback", "readback.hex"},
      {"read: save, an extension of its own", IDC_READ, true, "readback.ihx", "readback.ihx"},
  };
  for (const char* name : {"given.hex", "noext"}) std::ofstream(root.file(name)) << ":00000001FF\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(startWith(blinkHex()), [&] {
      ASSERT_TRUE(driver.waitShown());
      driver.click(c.radio);
      ASSERT_TRUE(driver.waitUntil(
          [&] { return static_cast<wxRadioButton*>(driver.control(c.radio))->GetValue(); }));
      driver.click(IDC_BROWSE);
      driver.chooseInFileDialog(root.file(c.typed));
      const std::string chosen = root.file(c.chosen);
      ASSERT_TRUE(driver.waitUntil([&] { return driver.label(IDC_HEXFILE) == chosen; }));
      driver.onGui([&] {
        EXPECT_EQ(static_cast<wxTextCtrl*>(driver.control(IDC_HEXFILE))->GetInsertionPoint(),
                  long(chosen.size()));
      });
      driver.exit();
    });
    ASSERT_EQ(driver.fileDialogs().size(), size_t(&c - cases + 1));
    EXPECT_EQ(driver.fileDialogs().back().save, c.save);
    EXPECT_EQ(driver.fileDialogs().back().wildcard, "Hex Files (*.hex)|*.hex|All Files (*.*)|*.*");
  }
}

// When idle, "Exit", the Escape key and the close box each end the dialog.
TEST_F(DialogActions, ExitEscapeAndTheCloseBoxEndTheIdleDialog) {
  const struct {
    const char* name;
    std::function<void()> end;
  } ways[] = {
      {"Exit", [&] { driver.click(IDCANCEL); }},
      {"Escape", [&] { driver.press("Escape"); }},
      {"close box",
       [&] { driver.onGui([&] { gtk_window_close(GTK_WINDOW(driver.dialog()->GetHandle())); }); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const int answer = run(startWith(blinkHex()), [&] {
      ASSERT_TRUE(driver.waitShown());
      way.end();
      driver.waitEnded();
    });
    EXPECT_EQ(answer, 0);
  }
}

// Enter in the file field is "Do It".
TEST_F(DialogActions, EnterInTheFileFieldStartsTheRun) {
  const int answer = run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.click(IDC_HEXFILE);
    ASSERT_TRUE(
        driver.waitUntil([&] { return wxWindow::FindFocus() == driver.control(IDC_HEXFILE); }));
    driver.press("Return");
    ASSERT_TRUE(
        driver.waitUntil([&] { return driver.label(IDC_STATUS) == kSuccess && idle(driver); }));
    driver.exit();
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(verifyDevice(blinkHex()), KESTO_RESULT_SUCCESS);
}

// The platform's boxes, asked for from a thread other than the dialog's, are shown
// owned by the dialog with the style's buttons and icon, and answer with the button.
TEST_F(DialogActions, MessageBoxesFromAnotherThreadAreTheDialogsOwn) {
  using namespace standins;
  const struct {
    unsigned style;
    int pressed;
    long shown;
    int answer;
  } cases[] = {
      {kMbIconError, wxID_OK, wxOK | wxICON_ERROR, kIdOk},
      {kMbOkCancel | kMbIconQuestion, wxID_CANCEL, wxOK | wxCANCEL | wxICON_QUESTION, kIdCancel},
      {kMbYesNo | kMbIconError, wxID_NO, wxYES_NO | wxICON_ERROR, kIdNo},
      {kMbYesNo | kMbIconError | kMbDefButton2, wxID_YES, wxYES_NO | wxICON_ERROR | wxNO_DEFAULT,
       kIdYes},
      {kMbOkCancel | kMbDefButton2, wxID_OK, wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_NONE,
       kIdOk},
  };
  for (const auto& c : cases) driver.answer(c.pressed);
  run(startWith(blinkHex()), [&] {
    ASSERT_TRUE(driver.waitShown());
    for (const auto& c : cases) {
      EXPECT_EQ(messageBox("text", "caption", c.style), c.answer) << c.style;
    }
    driver.exit();
  });
  const std::vector<AnsweredBox> boxes = driver.boxes();
  ASSERT_EQ(boxes.size(), std::size(cases));
  const long shownBits = wxICON_MASK | wxOK | wxCANCEL | wxYES_NO | wxNO_DEFAULT | wxCANCEL_DEFAULT;
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(cases[i].style);
    EXPECT_EQ(boxes[i].style & shownBits, cases[i].shown);
    EXPECT_EQ(boxes[i].owner, driver.dialog());
    EXPECT_EQ(boxes[i].caption, "caption");
  }
}

}  // namespace
}  // namespace kesto::test
