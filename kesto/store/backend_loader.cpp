#include "kesto/store/backend_loader.h"

#include "platform/loadable_module.h"

namespace kesto::store {
namespace {

constexpr struct {
  Backend backend;
  const char* file;
} kModuleFiles[] = {
    {Backend::kSqlite, KESTO_STORE_SQLITE_MODULE},
    {Backend::kPostgresql, KESTO_STORE_POSTGRESQL_MODULE},
};

}  // namespace

std::vector<std::string> backendModulePaths(Backend backend, const void* anchor) {
  std::string file;
  for (const auto& entry : kModuleFiles) {
    if (entry.backend == backend) file = entry.file;
  }
  std::vector<std::string> paths;
  const std::string beside = platform::loadedObjectFolder(anchor);
  if (!beside.empty()) paths.push_back(beside + "/" KESTO_STORE_MODULE_FOLDER "/" + file);
  const std::string installed = std::string(KESTO_STORE_MODULE_INSTALLED "/") + file;
  if (paths.empty() || paths.front() != installed) paths.push_back(installed);
  return paths;
}

const BackendModule* openBackendModule(const std::vector<std::string>& paths, std::string& reason) {
  reason.clear();
  for (const std::string& path : paths) {
    std::string failure;
    if (void* entry = platform::moduleSymbol(path, kBackendEntry, failure)) {
      if (const BackendModule* module =
              reinterpret_cast<BackendEntry>(entry)(KESTO_STORE_MODULE_VERSION)) {
        return module;
      }
      failure = path + ": built for another version of the library than " KESTO_STORE_MODULE_VERSION;
    }
    reason += (reason.empty() ? "" : "; ") + failure;
  }
  return nullptr;
}

}  // namespace kesto::store
