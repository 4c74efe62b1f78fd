// The module's one export: the table of its toolkit session, window and boxes.
#include <cstring>

#include "kesto/dialog/view_module.h"
#include "kesto/dialog/wx/wx_dialog_view.h"
#include "kesto/dialog/wx/wx_message_presenter.h"
#include "kesto/dialog/wx/wx_session.h"

namespace kesto::dialog {
namespace {

const ViewModule kViewModule = {
    [](const char* programName, bool quiet) -> std::unique_ptr<ToolkitSession> {
      return std::make_unique<WxSession>(programName, quiet);
    },
    [](const ViewNeeds& needs) -> std::unique_ptr<WindowView> {
      return std::make_unique<WxDialogView>(needs);
    },
    []() -> std::unique_ptr<standins::MessagePresenter> {
      return std::make_unique<WxMessagePresenter>();
    },
};

}  // namespace
}  // namespace kesto::dialog

extern "C" __attribute__((visibility("default"))) const kesto::dialog::ViewModule*
kestoDialogViewModule(const char* version) {
  return std::strcmp(version, KESTO_VIEW_MODULE_VERSION) == 0 ? &kesto::dialog::kViewModule
                                                              : nullptr;
}
