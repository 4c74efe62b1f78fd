// Modal message boxes, routed to whoever presents them (the dialog's window, a test).
#pragma once

#include <string>

#include "kesto/kesto.h"

namespace kesto::standins {

// Style bits, combined with |: the values the C interface names.
enum MessageStyle : unsigned {
  kMbOk = KESTO_MB_OK,
  kMbOkCancel = KESTO_MB_OK_CANCEL,
  kMbYesNo = KESTO_MB_YES_NO,
  kMbIconError = KESTO_MB_ICON_ERROR,
  kMbIconQuestion = KESTO_MB_ICON_QUESTION,
  kMbDefButton2 = KESTO_MB_DEFAULT_BUTTON_2,
  kMbApplModal = KESTO_MB_APPLICATION_MODAL,
  kMbTaskModal = KESTO_MB_TASK_MODAL,
};

// Buttons a box answers with.
enum MessageButton : int {
  kIdOk = KESTO_ID_OK,
  kIdCancel = KESTO_ID_CANCEL,
  kIdYes = KESTO_ID_YES,
  kIdNo = KESTO_ID_NO
};

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual int present(const std::string& text, const std::string& caption, unsigned style) = 0;
  // The system beep of the given type.
  virtual void beep(unsigned type) = 0;
};

// Installs the presenter (nullptr: none); returns the one it replaces.
MessagePresenter* installPresenter(MessagePresenter* presenter);

// Shows a box and returns the button pressed. With no presenter the box goes to
// stderr as "caption: text" and the default button is the answer.
int messageBox(const std::string& text, const std::string& caption, unsigned style);

// The button a box of this style answers with when nobody presses one.
int defaultButton(unsigned style);

// The standard system beep; with no presenter a bell on stderr.
void beep(unsigned type);

// What a box and a beep do with no presenter, for a presenter that finds it cannot
// show them (no display).
int messageBoxOnStderr(const std::string& text, const std::string& caption, unsigned style);
void beepOnStderr();

}  // namespace kesto::standins
