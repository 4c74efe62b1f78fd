#include "kesto/dialog/display_boxes.h"

#include <exception>
#include <memory>

#include "kesto/dialog/view_module_loader.h"
#include "kesto/kesto.h"

namespace kesto::dialog {
namespace {

// Runs show with the module's boxes while the toolkit runs for them; false, with nothing
// shown, without the module or a display. No module is an answer here, as no display
// is, not an error to report: the box goes to stderr.
template <typename Show>
bool onDisplay(Show show) {
  std::string reason;
  const ViewModule* module =
      openViewModule(viewModulePaths(reinterpret_cast<const void*>(&kestoMessageBox)), reason);
  if (module == nullptr) return false;
  const std::unique_ptr<ToolkitSession> toolkit = module->startToolkit("kesto", true);
  if (!toolkit->running()) return false;
  const std::unique_ptr<standins::MessagePresenter> boxes = module->createPresenter();
  show(*boxes);
  return true;
}

}  // namespace

DisplayBoxes::DisplayBoxes()
    : previous_(standins::installPresenter(this)), where_(KESTO_BOXES_ON_DISPLAY) {}

DisplayBoxes::~DisplayBoxes() {
  standins::installPresenter(previous_);
}

int DisplayBoxes::present(const std::string& text, const std::string& caption, unsigned style) {
  const std::lock_guard<std::mutex> one(showing_);
  int answer = 0;
  if (where_ == KESTO_BOXES_ON_DISPLAY && onDisplay([&](standins::MessagePresenter& boxes) {
        answer = boxes.present(text, caption, style);
      })) {
    return answer;
  }
  return standins::messageBoxOnStderr(text, caption, style);
}

void DisplayBoxes::beep(unsigned type) {
  const std::lock_guard<std::mutex> one(showing_);
  if (where_ == KESTO_BOXES_ON_DISPLAY &&
      onDisplay([type](standins::MessagePresenter& boxes) { boxes.beep(type); })) {
    return;
  }
  standins::beepOnStderr();
}

int DisplayBoxes::setWhere(int where) {
  return where_.exchange(where == KESTO_BOXES_ON_STDERR ? KESTO_BOXES_ON_STDERR
                                                        : KESTO_BOXES_ON_DISPLAY);
}

}  // namespace kesto::dialog

namespace {

// The library's boxes from its load on.
kesto::dialog::DisplayBoxes theBoxes;

}  // namespace

extern "C" KESTO_API int kestoMessageBox(const char* text, const char* caption, unsigned style) {
  try {
    return kesto::standins::messageBox(text != nullptr ? text : "",
                                       caption != nullptr ? caption : "", style);
  } catch (const std::exception&) {
    return kesto::standins::defaultButton(style);  // no exception crosses the C interface
  }
}

extern "C" KESTO_API void kestoMessageBeep(unsigned type) {
  try {
    kesto::standins::beep(type);
  } catch (const std::exception&) {
    // A beep that cannot be made is no failure.
  }
}

extern "C" KESTO_API int kestoSetMessageBoxes(int where) {
  return theBoxes.setWhere(where);
}
