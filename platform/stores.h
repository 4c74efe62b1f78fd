// Where the stand-ins keep their state: under $KESTO_ROOT when it is set, else in
// the user's XDG places. Folders are made 0700 and files 0600; nothing follows a
// symbolic link that it did not make, and no folder of another user is used.
#pragma once

#include <string>

namespace kesto::platform {

enum class Store {
  kAtoms,     // file: $KESTO_ROOT/atoms, $XDG_RUNTIME_DIR/kesto/atoms, /tmp/kesto-$UID/atoms
  kRegistry,  // file: $KESTO_ROOT/registry, $XDG_CONFIG_HOME/kesto/registry (~/.config)
  kSystem,    // folder: $KESTO_ROOT/system, $XDG_DATA_HOME/kesto/system (~/.local/share)
  kSpool,     // file: $KESTO_ROOT/spool, $XDG_STATE_HOME/kesto/spool (~/.local/state): the
              // production store's records that wait, when no log names a place beside it
};

// The store's path, with its folder made (0700) when missing; empty when no safe
// place can be had (a planted link, a folder of another user, no home folder).
// XDG variables that do not hold an absolute path are ignored. errno tells why not.
std::string storePath(Store store);

// Where the store is or would be, without making or checking anything; empty when
// no place can be named (no home folder).
std::string storeLocation(Store store);

// Makes dir with mode 0700, and its missing parents the same way. True when dir is
// then a real folder of this user (or root); a symbolic link in its place is refused,
// and a new folder is made only inside a folder of this user or root.
bool ensurePrivateDir(const std::string& dir);

}  // namespace kesto::platform
