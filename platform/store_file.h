// Reading and updating one store file without trusting what lies at its path: no
// symbolic link is followed, only a regular file of this user is used, and an update
// is a read-modify-write under an exclusive flock whose result replaces the file
// atomically, so a crash mid-write leaves the old content.
#pragma once

#include <functional>
#include <string>

#include "platform/waiting.h"

namespace kesto::platform {

enum class StoreRead {
  kOk,
  kMissing,  // no file at the path
  kRefused,  // a link, not a regular file, another user's, or unreadable
};

// The file's whole content.
StoreRead readStoreFile(const std::string& path, std::string& content);

// Opens the file (made empty, 0600, when missing), locks it against the other
// processes, reads it and hands the content to change. When change answers true, the
// content it left replaces the file (synced to disk first when durable). False when
// the file cannot be opened, locked, read or replaced; true otherwise.
bool updateStoreFile(const std::string& path, bool durable,
                     const std::function<bool(std::string& content)>& change);

// The same update of a file the user named and several programs share (a counter):
// links followed, whoever owns it as long as this process may write it, never made,
// and synced before it replaces the old one. False with the cause in words when the
// file cannot be opened, locked, read or replaced. With waiting, a wait for the lock is
// asked about while it lasts; false with waiting stopped when it is ended.
bool updateNamedFile(const std::string& path,
                     const std::function<bool(std::string& content)>& change, std::string& cause,
                     Waiting* waiting = nullptr);

}  // namespace kesto::platform
