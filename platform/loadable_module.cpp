#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace kesto::platform {
namespace {

std::string loaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown loader error";
}

}  // namespace

std::string loadedObjectFolder(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') {
    return {};
  }
  // The folder as it is, not as the object was reached ("bin/../lib", a linked folder).
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      std::filesystem::absolute(info.dli_fname, error).parent_path(), error);
  return error ? std::string() : folder.string();
}

void* moduleSymbol(const std::string& path, const char* symbol, std::string& failure) {
  // Never closed: what the symbol leads to stays in use.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    failure = loaderError();
    return nullptr;
  }
  void* address = dlsym(module, symbol);
  if (address == nullptr) failure = loaderError();
  return address;
}

}  // namespace kesto::platform
