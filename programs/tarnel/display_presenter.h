// The launcher's boxes on the display, when one can be opened: shown by the dialog's
// view module, which lies beside the library. Without the module or a display a box
// goes to stderr as "caption: text".
#pragma once

#include <memory>
#include <string>

#include "kesto/dialog/view_module.h"
#include "standins/message_box.h"

namespace tarnel {

// Installs itself for its lifetime. The toolkit starts at the first box or beep, so
// that a run without one never touches the display.
class DisplayPresenter : public kesto::standins::MessagePresenter {
 public:
  DisplayPresenter();
  ~DisplayPresenter() override;
  DisplayPresenter(const DisplayPresenter&) = delete;
  DisplayPresenter& operator=(const DisplayPresenter&) = delete;

  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

 private:
  // The module's boxes; null without the module or a display.
  kesto::standins::MessagePresenter* displayBoxes();

  kesto::standins::MessagePresenter* previous_;
  bool tried_ = false;
  std::unique_ptr<kesto::dialog::ToolkitSession> toolkit_;
  std::unique_ptr<kesto::standins::MessagePresenter> boxes_;
};

}  // namespace tarnel
