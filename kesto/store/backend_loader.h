// Finding and opening a backend's module: beside the library, in its module folder,
// else where the packages install it.
#pragma once

#include <string>
#include <vector>

#include "kesto/store/connection.h"
#include "kesto/store/store_url.h"

namespace kesto::store {

// Where the backend's module may be, in the order tried; anchor is an address inside
// the library (or program) the module folder lies beside.
std::vector<std::string> backendModulePaths(Backend backend, const void* anchor);

// The first of paths that is a module of this version; null with every path's reason.
const BackendModule* openBackendModule(const std::vector<std::string>& paths, std::string& reason);

}  // namespace kesto::store
