// Who this process is to the kernel, as the checks of the machine need it: its user,
// groups and capabilities, from /proc/self and the account files, read through the
// system-call table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto::portkit {

struct ProcessIdentity {
  bool known = false;  // /proc/self/status could be read
  uint32_t uid = 0;    // effective
  uint32_t gid = 0;    // effective
  std::vector<uint32_t> groups;  // supplementary
  uint64_t capabilities = 0;     // the effective set
  std::string userName;          // from /etc/passwd; empty when not found
  uint64_t realtimeLimit = 0;    // the soft limit of real-time priority (RLIMIT_RTPRIO)

  bool has(int capability) const { return ((capabilities >> capability) & 1) != 0; }
  bool inGroup(uint32_t group) const;
};

ProcessIdentity processIdentity();

struct GroupEntry {
  std::string name;
  std::vector<std::string> members;  // as /etc/group lists them
};
// Group gid as /etc/group has it; none when it is not there.
std::optional<GroupEntry> groupById(uint32_t gid);

}  // namespace kesto::portkit
