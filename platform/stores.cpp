#include "platform/stores.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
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
// neither is known.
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

// How a place's folder may be had.
enum class Base {
  kMade,       // made with its missing parents: KESTO_ROOT, an XDG variable's folder
  kInside,     // made only inside an existing folder: the home folder, the runtime folder
  kTemporary,  // the private temporary folder
};

struct Place {
  std::string folder;  // where the store's file or folder lies
  Base base;
  std::string within;  // for kInside: the folder that must exist already
};

std::string temporaryBase() {
  const std::string tmp = withoutTrailingSlashes(env("TMPDIR"));
  return absolute(tmp) ? tmp : "/tmp";
}

std::string temporaryName() {
  return temporaryBase() + "/kesto-" + std::to_string(::geteuid());
}

// The folder when it is made now, or already is a real folder of this user's that no
// one else may enter; with errno telling why not.
bool ownPrivateFolder(const std::string& dir) {
  const bool made = ::mkdir(dir.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    errno = EPERM;
    return false;
  }
  // A strict umask may have taken the owner's own rights away.
  return !made || (st.st_mode & 07777) == 0700 || ::chmod(dir.c_str(), 0700) == 0;
}

std::vector<Place> places(Store store) {
  const std::string root = kestoRoot();
  if (!root.empty()) return {{root, Base::kMade, {}}};
  std::vector<Place> list;
  // An XDG variable's folder, else one under the home folder when there is a home.
  const auto xdgPlace = [&](const char* variable, const char* underHome) {
    const std::string value = env(variable);
    if (absolute(value)) {
      list.push_back({value + "/kesto", Base::kMade, {}});
    } else if (const std::string h = home(); !h.empty()) {
      list.push_back({h + underHome + "/kesto", Base::kInside, h});
    }
  };
  const auto runtimeAndTemporary = [&] {
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (absolute(runtime)) list.push_back({runtime + "/kesto", Base::kInside, runtime});
    list.push_back({temporaryName(), Base::kTemporary, {}});
  };
  switch (store) {
    case Store::kAtoms:
      runtimeAndTemporary();
      break;
    case Store::kRegistry:
      xdgPlace("XDG_CONFIG_HOME", "/.config");
      break;
    case Store::kSystem:
      xdgPlace("XDG_DATA_HOME", "/.local/share");
      runtimeAndTemporary();
      break;
    case Store::kSpool:
      xdgPlace("XDG_STATE_HOME", "/.local/state");
      break;
  }
  return list;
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

// The fresh temporary folders this process made; removed with all they hold at its end,
// and by it alone: a child that it forked and that exits leaves them to it.
struct MadeFolder {
  pid_t by;
  std::string path;
};

std::vector<MadeFolder>& madeTempFolders() {
  static std::vector<MadeFolder> folders;
  return folders;
}

void removeMadeTempFolders() {
  std::error_code ignored;
  for (const MadeFolder& folder : madeTempFolders()) {
    if (folder.by == ::getpid()) std::filesystem::remove_all(folder.path, ignored);
  }
}

// The place's folder, made when missing and checked; empty with errno when it cannot be
// had. A home or runtime folder that is missing stays missing.
std::string ready(const Place& place) {
  if (place.base == Base::kTemporary) return privateTempFolder();
  if (place.base == Base::kInside) {
    struct stat st {};
    if (::stat(place.within.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return {};
    }
  }
  return ensurePrivateDir(place.folder) ? place.folder : std::string();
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

std::string kestoRoot() {
  return withoutTrailingSlashes(env("KESTO_ROOT"));
}

std::string privateTempFolder() {
  const std::string named = temporaryName();
  if (ownPrivateFolder(named)) return named;
  static std::mutex lock;
  static std::string madeFor;  // the temporary folder it was made in
  static std::string made;
  const std::lock_guard<std::mutex> guard(lock);
  const std::string base = temporaryBase();
  if (madeFor == base && !made.empty()) return made;
  std::string pattern = named + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  // Made for this process alone, it goes with the process.
  if (madeTempFolders().empty()) std::atexit(removeMadeTempFolders);
  madeTempFolders().push_back({::getpid(), pattern});
  madeFor = base;
  made = pattern;
  return made;
}

std::string keepStore(Store store, const PlaceCheck& keep, std::vector<PlacePassed>& passed) {
  int error = ENOENT;
  for (const Place& place : places(store)) {
    const std::string folder = ready(place);
    const std::string path = (folder.empty() ? place.folder : folder) + "/" + storeName(store);
    std::string cause;
    if (folder.empty() || (store == Store::kSystem && !ensurePrivateDir(path))) {
      error = errno;
      cause = std::strerror(error);
    } else if (keep(path, cause)) {
      return path;
    } else {
      error = errno;
    }
    passed.push_back({path, cause});
  }
  errno = error;
  return {};
}

std::string storePath(Store store) {
  const bool onlyPlace = places(store).size() == 1;
  std::vector<PlacePassed> passed;
  return keepStore(
      store,
      [&](const std::string& path, std::string& cause) {
        const std::string folder = store == Store::kSystem ? path : folderOf(path);
        if (onlyPlace || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
          return true;
        }
        cause = std::strerror(errno);
        return false;
      },
      passed);
}

}  // namespace kesto::platform
