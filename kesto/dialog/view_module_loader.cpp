#include "kesto/dialog/view_module_loader.h"

#include <mutex>

#include "platform/loadable_module.h"

namespace kesto::dialog {

std::vector<std::string> viewModulePaths(const void* anchor) {
  return platform::modulePaths(anchor, KESTO_VIEW_MODULE_FOLDER, KESTO_VIEW_MODULE_INSTALLED,
                               KESTO_VIEW_MODULE_FILE);
}

const ViewModule* openViewModule(const std::vector<std::string>& paths, std::string& reason,
                                 bool* damaged) {
  static std::mutex mutex;
  static const ViewModule* opened = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (opened != nullptr) return opened;
  reason.clear();
  for (const std::string& path : paths) {
    std::string failure;
    if (void* entry = platform::moduleSymbol(path, kViewModuleEntry, failure)) {
      opened = reinterpret_cast<ViewModuleEntry>(entry)(KESTO_VIEW_MODULE_VERSION);
      if (opened != nullptr) return opened;
      failure = path + ": built for another version of the library than " KESTO_VIEW_MODULE_VERSION;
    }
    if (damaged != nullptr && !platform::moduleDamage(path).empty()) *damaged = true;
    reason += (reason.empty() ? "" : "; ") + failure;
  }
  return nullptr;
}

}  // namespace kesto::dialog
