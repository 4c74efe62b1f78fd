// Modal message boxes, routed to whoever presents them (the dialog's window, a test).
#pragma once

#include <string>

namespace kesto::standins {

// Style bits, combined with |.
enum MessageStyle : unsigned {
  kMbOk = 0x0000,
  kMbOkCancel = 0x0001,
  kMbYesNo = 0x0004,
  kMbIconError = 0x0010,
  kMbIconQuestion = 0x0020,
  kMbDefButton2 = 0x0100,
  kMbApplModal = 0x0000,
  kMbTaskModal = 0x2000,
};

// Buttons a box answers with.
enum MessageButton : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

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
