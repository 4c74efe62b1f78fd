#include "standins/message_box.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_presenter.h"
#include "tests/support/stderr_capture.h"

namespace kesto::standins {
namespace {

using test::StderrCapture;

struct StyleCase {
  unsigned style;
  int button;
};

const StyleCase kDefaults[] = {
    {kMbOk, kIdOk},
    {kMbOk | kMbIconError | kMbTaskModal, kIdOk},
    {kMbOkCancel, kIdOk},
    {kMbOkCancel | kMbDefButton2, kIdCancel},
    {kMbYesNo | kMbIconQuestion, kIdYes},
    {kMbYesNo | kMbIconQuestion | kMbDefButton2, kIdNo},
};

TEST(MessageBoxTest, WithNoPresenterTheBoxGoesToStderrAndAnswersTheDefault) {
  ASSERT_EQ(installPresenter(nullptr), nullptr);
  for (const StyleCase& c : kDefaults) {
    StderrCapture capture;
    const int button = messageBox("Unable to release\nthe driver!", "Some Caption", c.style);
    EXPECT_EQ(capture.text(), "Some Caption: Unable to release\nthe driver!\n") << c.style;
    EXPECT_EQ(button, c.button) << c.style;
    EXPECT_EQ(defaultButton(c.style), c.button) << c.style;
  }
}

TEST(MessageBoxTest, WithNoPresenterTheBeepIsABellOnStderr) {
  StderrCapture capture;
  beep(0);
  EXPECT_EQ(capture.text(), "\a");
}

TEST(MessageBoxTest, TheScriptedPresenterRecordsEachBoxAndAnswersAsScripted) {
  test::ScriptedPresenter presenter;
  presenter.answer(kIdNo);
  presenter.answer(kIdCancel);
  StderrCapture capture;
  EXPECT_EQ(messageBox("first?", "Input Error!", kMbYesNo), kIdNo);
  EXPECT_EQ(messageBox("second", "Error!", kMbOkCancel | kMbIconError), kIdCancel);
  // Past the script, the default button.
  EXPECT_EQ(messageBox("third", "Device Error!", kMbYesNo | kMbDefButton2), kIdNo);
  beep(kMbIconError);
  EXPECT_EQ(capture.text(), "") << "nothing reaches stderr while a presenter is installed";
  ASSERT_EQ(presenter.boxes.size(), 3u);
  EXPECT_EQ(presenter.boxes[0].text, "first?");
  EXPECT_EQ(presenter.boxes[0].caption, "Input Error!");
  EXPECT_EQ(presenter.boxes[0].style, unsigned{kMbYesNo});
  EXPECT_EQ(presenter.boxes[1].caption, "Error!");
  EXPECT_EQ(presenter.boxes[1].style, unsigned{kMbOkCancel | kMbIconError});
  EXPECT_EQ(presenter.boxes[2].text, "third");
  EXPECT_EQ(presenter.beeps, std::vector<unsigned>{kMbIconError});
}

TEST(MessageBoxTest, APresenterGivesBackTheOneBeforeItWhenItGoes) {
  test::ScriptedPresenter outer;
  {
    test::ScriptedPresenter inner;
    messageBox("to inner", "c", kMbOk);
    EXPECT_EQ(inner.boxes.size(), 1u);
  }
  messageBox("to outer", "c", kMbOk);
  ASSERT_EQ(outer.boxes.size(), 1u);
  EXPECT_EQ(outer.boxes[0].text, "to outer");
  EXPECT_EQ(installPresenter(nullptr), &outer);
  EXPECT_EQ(installPresenter(&outer), nullptr);
}

}  // namespace
}  // namespace kesto::standins
