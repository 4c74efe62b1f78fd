// The dialog's view on wxWidgets lies in a module of its own (kesto/dialog/wx), which
// the library opens when the first dialog is asked for, so that libkesto needs no GUI
// toolkit; tarnel opens it for its boxes. This is all that the module and those who
// open it share.
//
// The module exports one C function, kestoDialogViewModule, that hands out the table
// below. Everything else crosses as objects with virtual functions, so that neither
// side links a symbol of the other; what the view needs of the library comes with the
// view (ViewNeeds), so that the module keeps no pointer into a library that may be
// unloaded. Module and library are built together from this tree, of one version,
// which the entry checks.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/dialog_view.h"
#include "standins/message_box.h"

namespace kesto::dialog {

// The toolkit, running for one dialog or a program's boxes.
class ToolkitSession {
 public:
  virtual ~ToolkitSession() = default;
  // False when the toolkit could not start (no display).
  virtual bool running() const = 0;
};

// What the window reports to the behaviour, on the dialog's thread.
struct ViewEvents {
  std::function<void()> initDialog;     // the window is shown; set up the controls
  std::function<void(int id)> command;  // a button or radio button clicked, Enter, Escape
  std::function<void()> appMessage;     // the private message posted by postAppMessage
};

// The dialog's window and its controls.
class WindowView : public DialogView {
 public:
  virtual void connect(ViewEvents events) = 0;
  // Shows the window modally until endDialog or postQuit; afterwards no call from
  // another thread waits for the dialog's thread any more.
  virtual void runModal() = 0;
  // Boxes owned by the window, asked for from any thread.
  virtual standins::MessagePresenter& presenter() = 0;
};

// What the view takes from the library.
struct ViewNeeds {
  std::span<const ControlTemplate> controls;                  // the template, in tab order
  std::span<const unsigned char> picture;                     // bitmap resource 1007, a BMP file
  int (*defaultButton)(unsigned style);                       // the answer of a box nobody answers
  void (*assertionFailed)(const char* expression, int line);  // does not return
};

struct ViewModule {
  // Starts the toolkit for the program of that name unless it runs already (started
  // by the program itself). Quiet: a failed start says nothing; else the toolkit's
  // messages go to stderr as they come.
  std::unique_ptr<ToolkitSession> (*startToolkit)(const char* programName, bool quiet);
  // The window, hidden, created on this thread, which becomes the dialog's thread.
  std::unique_ptr<WindowView> (*createView)(const ViewNeeds& needs);
  // Boxes without an owner, asked for on the toolkit's thread.
  std::unique_ptr<standins::MessagePresenter> (*createPresenter)();
};

// The module's export: its table when it was built as that version of the library.
using ViewModuleEntry = const ViewModule* (*)(const char* version);
constexpr const char* kViewModuleEntry = "kestoDialogViewModule";

}  // namespace kesto::dialog
