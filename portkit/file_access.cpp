#include "portkit/file_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kesto::portkit {

FileAccess fileAccess(const std::string& path) {
  FileAccess access;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return access;
  access.exists = true;
  access.mayOpen = ::access(path.c_str(), R_OK | W_OK) == 0;
  access.mode = st.st_mode & 07777;
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  access.group =
      getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr
          ? found->gr_name
          : std::to_string(st.st_gid);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0);
  access.inGroup = ::getegid() == st.st_gid || std::find(groups.begin(), groups.begin() + count,
                                                         st.st_gid) != groups.begin() + count;
  return access;
}

}  // namespace kesto::portkit
