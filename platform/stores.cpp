#include "platform/stores.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kesto::platform {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string home() {
  std::string h = env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
std::string xdg(const char* name, const std::string& fallback) {
  std::string value = env(name);
  return (!value.empty() && value[0] == '/') ? value : fallback;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool ensurePrivateDir(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    const std::string parent = parentOf(dir);
    if (parent != dir && !ensurePrivateDir(parent)) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(dir.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode)) return false;
  // A parent such as / or /home belongs to root; only the folder itself must be ours
  // or root's, never another user's.
  return st.st_uid == ::getuid() || st.st_uid == 0;
}

std::string storePath(Store store) {
  const std::string root = env("KESTO_ROOT");
  std::string folder;
  std::string name;
  switch (store) {
    case Store::kAtoms:
      name = "atoms";
      if (!root.empty()) {
        folder = root;
      } else if (!env("XDG_RUNTIME_DIR").empty()) {
        folder = xdg("XDG_RUNTIME_DIR", "") + "/kesto";
      } else {
        folder = "/tmp/kesto-" + std::to_string(::getuid());
      }
      break;
    case Store::kRegistry:
      name = "registry";
      folder = !root.empty() ? root : xdg("XDG_CONFIG_HOME", home() + "/.config") + "/kesto";
      break;
    case Store::kSystem:
      name = "system";
      folder =
          !root.empty() ? root : xdg("XDG_DATA_HOME", home() + "/.local/share") + "/kesto";
      break;
  }
  if (!ensurePrivateDir(folder)) return {};
  const std::string path = folder + "/" + name;
  if (store == Store::kSystem && !ensurePrivateDir(path)) return {};
  return path;
}

}  // namespace kesto::platform
