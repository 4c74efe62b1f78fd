#include "portkit/process_identity.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

// The value after "key:" on a line of a /proc/self/status style text.
std::string field(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return line.substr(key.size() + 1);
  }
  return {};
}

std::vector<uint32_t> numbers(const std::string& text) {
  std::vector<uint32_t> values;
  std::istringstream in(text);
  for (uint32_t value = 0; in >> value;) values.push_back(value);
  return values;
}

// The colon-separated fields of each line of an account file.
std::vector<std::vector<std::string>> records(const char* path) {
  std::string content;
  std::vector<std::vector<std::string>> result;
  if (!systemCalls().readFile(path, content)) return result;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, ':');) fields.push_back(part);
    result.push_back(fields);
  }
  return result;
}

}  // namespace

bool ProcessIdentity::inGroup(uint32_t group) const {
  return group == gid || std::find(groups.begin(), groups.end(), group) != groups.end();
}

ProcessIdentity processIdentity() {
  ProcessIdentity id;
  std::string status;
  if (!systemCalls().readFile("/proc/self/status", status)) return id;
  const std::vector<uint32_t> uids = numbers(field(status, "Uid"));
  const std::vector<uint32_t> gids = numbers(field(status, "Gid"));
  if (uids.size() < 2 || gids.size() < 2) return id;
  id.known = true;
  id.uid = uids[1];
  id.gid = gids[1];
  id.groups = numbers(field(status, "Groups"));
  id.capabilities = std::strtoull(field(status, "CapEff").c_str(), nullptr, 16);
  for (const auto& user : records("/etc/passwd")) {
    if (user.size() > 2 && user[2] == std::to_string(id.uid)) {
      id.userName = user[0];
      break;
    }
  }
  std::string limits;
  if (systemCalls().readFile("/proc/self/limits", limits)) {
    const std::string key = "Max realtime priority";
    const size_t at = limits.find(key);
    std::istringstream values(at != std::string::npos ? limits.substr(at + key.size()) : "");
    std::string soft;
    values >> soft;
    id.realtimeLimit = soft == "unlimited" ? UINT64_MAX : std::strtoull(soft.c_str(), nullptr, 10);
  }
  return id;
}

std::optional<GroupEntry> groupById(uint32_t gid) {
  for (const auto& group : records("/etc/group")) {
    if (group.size() < 3 || group[2] != std::to_string(gid)) continue;
    GroupEntry entry{group[0], {}};
    if (group.size() > 3) {
      std::istringstream members(group[3]);
      for (std::string member; std::getline(members, member, ',');) {
        entry.members.push_back(member);
      }
    }
    return entry;
  }
  return std::nullopt;
}

}  // namespace kesto::portkit
