// Where the stand-ins keep their state: under $KESTO_ROOT when it is set, else in
// the user's XDG places. Folders are made 0700 and files 0600; nothing follows a
// symbolic link that it did not make, no folder of another user is used, and a
// missing home folder is never made.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kesto::platform {

// Each store's places, best first, when KESTO_ROOT is not set ($KESTO_ROOT/NAME alone
// when it is). TEMP is a private temporary folder (see privateTempFolder).
enum class Store {
  kAtoms,     // file: $XDG_RUNTIME_DIR/kesto/atoms, TEMP/atoms
  kRegistry,  // file: $XDG_CONFIG_HOME/kesto/registry (~/.config)
  kSystem,    // folder: $XDG_DATA_HOME/kesto/system (~/.local/share),
              // $XDG_RUNTIME_DIR/kesto/system, TEMP/system
  kSpool,     // file: $XDG_STATE_HOME/kesto/spool (~/.local/state): the production
              // store's records that wait, when no log names a place beside it
};

// The folder KESTO_ROOT names, without trailing slashes; empty when it is not set.
std::string kestoRoot();

// A place a store was not kept in, and why in words.
struct PlacePassed {
  std::string path;
  std::string cause;
};

// What a caller asks of a place before the store is kept there: true to keep it,
// false with the cause in words to go on to the next place.
using PlaceCheck = std::function<bool(const std::string& path, std::string& cause)>;

// Tries the store's places best first: each one's folder is made when missing (the
// system store's own folder too) and checked, then handed to keep. The path of the
// place kept; empty when none was, with passed naming every place and its cause.
std::string keepStore(Store store, const PlaceCheck& keep, std::vector<PlacePassed>& passed);

// The store's path: the first place whose folder can be had and that this process
// may write to, or, when the store has one place, that place as long as its folder
// can be had. Empty when no place can be, with errno telling why the last could not.
std::string storePath(Store store);

// Makes dir with mode 0700, and its missing parents the same way. True when dir is
// then a real folder of this user (or root); a symbolic link in its place is refused,
// and a new folder is made only inside a folder of this user or root.
bool ensurePrivateDir(const std::string& dir);

// A folder of this user's alone in $TMPDIR (else /tmp): kesto-UID when it is made now
// or is already a real folder of this user that no one else may enter, else a fresh
// one from mkdtemp, kept for the rest of the process and removed, with all it holds,
// when the process exits. Empty when neither can be had, with errno telling why.
std::string privateTempFolder();

}  // namespace kesto::platform
