// kestoProgramDialog: the dialog's behaviour on the wx view of the dialog's module,
// from a plain C caller.
#include <exception>
#include <memory>
#include <string>

#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/gui.h"
#include "kesto/dialog/view_module_loader.h"
#include "kesto/kesto.h"
#include "kesto/resources/resource_ids.h"
#include "platform/kesto_assert.h"
#include "standins/message_box.h"

namespace kesto::dialog {
namespace {

// Why the dialog cannot be shown, after "The dialog cannot be shown: ".
constexpr const char* kNoDisplay = "no display could be opened.";
constexpr const char* kNoModule = "its module could not be loaded: ";
constexpr const char* kDamagedModule = "its module is damaged: ";

int cannotShow(const std::string& why) {
  standins::messageBox("The dialog cannot be shown: " + why, kDialogCaption,
                       standins::kMbIconError);
  return 1;
}

ViewNeeds viewNeeds() {
  const standins::ResourceEntry* picture = standins::findResource(
      resources::module(), resources::IDB_BITMAP_PICTURE, resources::kBitmapType);
  return {{kControls, kControlCount},
          {standins::loadResource(picture), standins::sizeofResource(picture)},
          standins::defaultButton,
          platform::assertionFailed};
}

// The window's boxes are the platform's while the dialog lives.
class InstalledPresenter {
 public:
  explicit InstalledPresenter(standins::MessagePresenter& presenter)
      : previous_(standins::installPresenter(&presenter)) {}
  ~InstalledPresenter() { standins::installPresenter(previous_); }
  InstalledPresenter(const InstalledPresenter&) = delete;
  InstalledPresenter& operator=(const InstalledPresenter&) = delete;

 private:
  standins::MessagePresenter* previous_;
};

int runDialog(const KestoStartParameters& start) {
  std::string reason;
  bool damaged = false;
  const ViewModule* module =
      openViewModule(viewModulePaths(reinterpret_cast<const void*>(&runDialog)), reason, &damaged);
  if (module == nullptr) return cannotShow((damaged ? kDamagedModule : kNoModule) + reason + ".");
  const std::unique_ptr<ToolkitSession> toolkit = module->startToolkit("kesto", false);
  if (!toolkit->running()) return cannotShow(kNoDisplay);
  const std::unique_ptr<WindowView> view = module->createView(viewNeeds());
  const InstalledPresenter boxes(view->presenter());
  GUI gui(start, *view);
  view->connect({[&gui] { gui.onInitDialog(); }, [&gui](int id) { gui.onCommand(id); },
                 [&gui] { gui.onAppMessage(); }});
  view->runModal();
  gui.finish();
  return gui.failed() ? 1 : 0;
}

}  // namespace
}  // namespace kesto::dialog

extern "C" KESTO_API int kestoProgramDialog(int startAction, int lockFlags, const char* hexFile,
                                            int portNumber, float clockMHz, int unattended,
                                            int enableFile, int enableAction, int enableDeviceInfo,
                                            int enableLock, int enablePort, int enableClock) {
  const KestoStartParameters start{startAction,      lockFlags,  hexFile,    portNumber,
                                   clockMHz,         unattended, enableFile, enableAction,
                                   enableDeviceInfo, enableLock, enablePort, enableClock};
  try {
    return kesto::dialog::runDialog(start);
  } catch (const std::exception&) {
    return 1;  // no exception crosses the C interface
  }
}
