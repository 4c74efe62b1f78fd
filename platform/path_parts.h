// The folder and the last name of a path, cut at its last '/', as the stores and the
// atomic replace need them (no normalising, no look at the file system).
#pragma once

#include <string>

namespace kesto::platform {

// "." for a bare name, "/" for a name in the root.
inline std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

inline std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kesto::platform
