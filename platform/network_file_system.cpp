#include "platform/network_file_system.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace kesto::platform {
namespace {

// Types whose files another host may change at the same time.
constexpr std::string_view kNetworkTypes[] = {
    "nfs",        "nfs4",          "cifs",        "smb3",       "smbfs",       "ncpfs",
    "afs",        "9p",            "ceph",        "glusterfs",  "lustre",      "fuse.sshfs",
    "fuse.rclone", "fuse.s3fs",    "fuse.gcsfuse", "fuse.glusterfs", "fuse.davfs", "davfs",
};

bool isNetworkType(std::string_view type) {
  for (const std::string_view known : kNetworkTypes) {
    if (type == known) return true;
  }
  return false;
}

// The mount table's escapes (\040 for a space) undone.
std::string unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool octal = i + 3 < field.size() && field.find_first_not_of("01234567", i + 1) > i + 3;
    if (field[i] == '\\' && octal) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The nearest existing folder of path, as the kernel sees it.
std::filesystem::path existingFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::path place = std::filesystem::absolute(path, error);
  while (!place.empty() && !std::filesystem::exists(place, error)) {
    if (place == place.parent_path()) break;
    place = place.parent_path();
  }
  return std::filesystem::weakly_canonical(place, error);
}

bool holds(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  return path == mountPoint ||
         (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
          path[mountPoint.size()] == '/');
}

}  // namespace

std::string networkFileSystemOf(const std::string& path, const std::string& mountTable) {
  const std::string place = existingFolder(path).string();
  std::ifstream table(mountTable);
  std::string line;
  std::string bestPoint;
  std::string bestType;
  // Fields: id, parent, major:minor, root, mount point, options, optional fields, "-",
  // type, source, super options. The last mount that holds the path and is the
  // longest is the one in force.
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(part);
    size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-") ++dash;
    if (parts.size() < 5 || dash + 1 >= parts.size()) continue;
    const std::string point = unescaped(parts[4]);
    if (!holds(point, place) || point.size() < bestPoint.size()) continue;
    bestPoint = point;
    bestType = parts[dash + 1];
  }
  return isNetworkType(bestType) ? bestType : std::string();
}

}  // namespace kesto::platform
