#include "platform/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kesto::platform {
namespace {

struct Kind {
  mode_t type;
  const char* cause;
};

constexpr Kind kKinds[] = {
    {S_IFDIR, "is a directory"},    {S_IFCHR, "is a character device"},
    {S_IFBLK, "is a block device"}, {S_IFIFO, "is a FIFO"},
    {S_IFSOCK, "is a socket"},      {S_IFLNK, "is a symbolic link"},
};

bool readable(mode_t mode) {
  return S_ISREG(mode) || S_ISFIFO(mode);
}

std::string folderProblem(const std::filesystem::path& folder, const char* why) {
  return "folder " + folder.string() + ": " + why;
}

}  // namespace

std::string replaceProblem(const std::string& path) {
  if (path.empty()) return "no file is named";
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? "it is a link to nothing" : std::strerror(errno);
  }
  std::filesystem::path target = path;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    std::error_code error;
    target = std::filesystem::canonical(path, error);
    if (error) return error.message();
  } else if (errno != ENOENT) {
    return std::strerror(errno);
  }
  const long longest =
      ::pathconf(target.has_parent_path() ? target.parent_path().c_str() : ".", _PC_NAME_MAX);
  if (longest > 0 && target.filename().string().size() > static_cast<size_t>(longest)) {
    return std::strerror(ENAMETOOLONG);
  }
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return folderProblem(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return folderProblem(folder, "not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return folderProblem(folder, std::strerror(errno));
  }
  return {};
}

std::string outputProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return replaceProblem(path);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
    return "it is not a regular file";
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
  return {};
}

std::string notRegularCause(mode_t mode) {
  for (const Kind& kind : kKinds) {
    if ((mode & S_IFMT) == kind.type) return kind.cause;
  }
  return "is not a regular file";
}

bool pathNamesFile(const std::string& path, int fd, bool followLinks) {
  struct stat held {};
  struct stat current {};
  const int found = followLinks ? ::stat(path.c_str(), &current) : ::lstat(path.c_str(), &current);
  return ::fstat(fd, &held) == 0 && found == 0 && held.st_dev == current.st_dev &&
         held.st_ino == current.st_ino;
}

std::FILE* openInputFile(const std::string& path, std::string& cause) {
  // Looked at before it is opened: opening a device can act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    cause = std::strerror(errno);
    return nullptr;
  }
  if (!readable(st.st_mode)) {
    cause = notRegularCause(st.st_mode);
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    cause = std::strerror(errno);
    return nullptr;
  }
  // What was opened may have been put there after the look.
  const bool looked = ::fstat(fd, &st) == 0;
  if (!looked || !readable(st.st_mode)) {
    cause = looked ? notRegularCause(st.st_mode) : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    cause = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace kesto::platform
