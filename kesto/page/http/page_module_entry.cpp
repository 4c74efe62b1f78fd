// The station page module's one export: its table, for a library of its own version.
#include <cstring>

#include "kesto/page/http/page_server.h"
#include "kesto/page/page_module.h"

namespace {

std::unique_ptr<kesto::page::StationPage> openPage(const kesto::page::PageSettings& settings,
                                                   std::string& failure) {
  return kesto::page::PageServer::open(settings, failure);
}

constexpr kesto::page::PageModule kModule{openPage};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kesto::page::PageModule*
kestoStationPageModule(const char* version) {
  return std::strcmp(version, KESTO_PAGE_MODULE_VERSION) == 0 ? &kModule : nullptr;
}
