#include "platform/stores.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/path_parts.h"

namespace kesto::platform {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool absolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

// The user's home: $HOME when absolute, else the password database's; empty when
// neither is known (a shared fallback such as /tmp would let others plant folders).
std::string home() {
  const std::string h = env("HOME");
  if (absolute(h)) return h;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && absolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback
// (relative values are to be ignored).
std::string xdg(const char* name, const std::string& fallback) {
  const std::string value = env(name);
  return absolute(value) ? value : fallback;
}

// A fallback under the home folder; empty without a home.
std::string underHome(const char* relative) {
  const std::string h = home();
  return h.empty() ? std::string() : h + relative;
}

// Our folder inside an XDG base folder; empty without one.
std::string inKestoFolder(const std::string& base) {
  return base.empty() ? std::string() : base + "/kesto";
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Root's folders (/, /home, /tmp) are as trusted as the user's own.
bool trustedOwner(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

// With errno telling why not: not a folder (a link counts as none), or another user's.
bool privateDir(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  if (!trustedOwner(st.st_uid)) {
    errno = EPERM;
    return false;
  }
  return true;
}

// An existing folder that a store folder may be made in: a real folder of this user
// or root, or a link that this user or root made to one (a ~/.config kept elsewhere).
// With errno telling why not.
bool trustedParent(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    if (!trustedOwner(st.st_uid)) {
      errno = EPERM;
      return false;
    }
    if (::stat(dir.c_str(), &st) != 0) return false;
  }
  return privateDir(st);
}

// The store's folder when KESTO_ROOT is not set; empty when none can be named.
std::string xdgFolder(Store store) {
  switch (store) {
    case Store::kAtoms: {
      const std::string runtime = inKestoFolder(xdg("XDG_RUNTIME_DIR", ""));
      return !runtime.empty() ? runtime : "/tmp/kesto-" + std::to_string(::getuid());
    }
    case Store::kRegistry:
      return inKestoFolder(xdg("XDG_CONFIG_HOME", underHome("/.config")));
    case Store::kSystem:
      return inKestoFolder(xdg("XDG_DATA_HOME", underHome("/.local/share")));
    case Store::kSpool:
      return inKestoFolder(xdg("XDG_STATE_HOME", underHome("/.local/state")));
  }
  return {};
}

const char* storeName(Store store) {
  switch (store) {
    case Store::kAtoms:
      return "atoms";
    case Store::kRegistry:
      return "registry";
    case Store::kSystem:
      return "system";
    case Store::kSpool:
      return "spool";
  }
  return "";
}

}  // namespace

bool ensurePrivateDir(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) return privateDir(st);
  if (errno != ENOENT) return false;
  const std::string parent = folderOf(dir);
  struct stat parentSt {};
  const bool parentExists = ::lstat(parent.c_str(), &parentSt) == 0;
  if (parentExists ? !trustedParent(parent) : !ensurePrivateDir(parent)) return false;
  const bool made = ::mkdir(dir.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return false;
  if (::lstat(dir.c_str(), &st) != 0 || !privateDir(st)) return false;
  // A strict umask may have taken the owner's own rights away.
  return !made || (st.st_mode & 07777) == 0700 || ::chmod(dir.c_str(), 0700) == 0;
}

std::string storeLocation(Store store) {
  const std::string root = withoutTrailingSlashes(env("KESTO_ROOT"));
  const std::string folder = !root.empty() ? root : xdgFolder(store);
  return folder.empty() ? std::string() : folder + "/" + storeName(store);
}

std::string storePath(Store store) {
  const std::string path = storeLocation(store);
  if (path.empty()) {
    errno = ENOENT;
    return {};
  }
  if (!ensurePrivateDir(folderOf(path))) return {};
  if (store == Store::kSystem && !ensurePrivateDir(path)) return {};
  return path;
}

}  // namespace kesto::platform
