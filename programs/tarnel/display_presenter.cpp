#include "programs/tarnel/display_presenter.h"

#include "kesto/dialog/view_module_loader.h"
#include "kesto/kesto.h"

namespace tarnel {

using kesto::standins::installPresenter;

DisplayPresenter::DisplayPresenter() : previous_(installPresenter(this)) {}

DisplayPresenter::~DisplayPresenter() {
  installPresenter(previous_);
}

kesto::standins::MessagePresenter* DisplayPresenter::displayBoxes() {
  if (tried_) return boxes_.get();
  tried_ = true;
  // No module is an answer here, as no display is, not an error to report: the box
  // goes to stderr.
  std::string reason;
  const kesto::dialog::ViewModule* module = kesto::dialog::openViewModule(
      kesto::dialog::viewModulePaths(reinterpret_cast<const void*>(&kestoInit)), reason);
  if (module == nullptr) return nullptr;
  toolkit_ = module->startToolkit("tarnel", true);
  if (toolkit_->running()) boxes_ = module->createPresenter();
  return boxes_.get();
}

void DisplayPresenter::beep(unsigned type) {
  if (kesto::standins::MessagePresenter* boxes = displayBoxes()) {
    boxes->beep(type);
  } else {
    kesto::standins::beepOnStderr();
  }
}

int DisplayPresenter::present(const std::string& text, const std::string& caption, unsigned style) {
  if (kesto::standins::MessagePresenter* boxes = displayBoxes()) {
    return boxes->present(text, caption, style);
  }
  return kesto::standins::messageBoxOnStderr(text, caption, style);
}

}  // namespace tarnel
