// A device file as this user meets it: there or not, its group and mode, and whether
// this user may open it for reading and writing or is in its group.
#pragma once

#include <string>

namespace kesto::portkit {

struct FileAccess {
  bool exists = false;   // the file is there
  bool mayOpen = false;  // for reading and writing
  std::string group;     // its group's name, or its number when it has none
  unsigned mode = 0;     // its permission bits
  bool inGroup = false;  // the user is in that group
};
FileAccess fileAccess(const std::string& path);

}  // namespace kesto::portkit
