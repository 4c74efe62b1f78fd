// Whether a path lies on a file system of another machine (NFS, SMB/CIFS, FUSE-based
// network mounts), where file locks do not hold between hosts, from the mount table.
#pragma once

#include <string>

namespace kesto::platform {

// The mount table the answer is read from: /proc/self/mountinfo; a test names its own.
inline constexpr const char* kMountTable = "/proc/self/mountinfo";

// The network file system's type ("nfs4", "cifs", "fuse.sshfs") of the mount that holds
// path (the nearest folder that exists, links followed), or empty when it is local or
// the table does not say.
std::string networkFileSystemOf(const std::string& path, const std::string& mountTable = kMountTable);

}  // namespace kesto::platform
