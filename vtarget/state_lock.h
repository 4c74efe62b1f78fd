// One process at a time on a state file: the port kit holds this lock while the
// virtual port is open, the tool while it writes the file. The state file itself is
// locked (see platform/file_lock.h): no lock file is made, and a state file that is
// not there gets its lock when it is first saved.
#pragma once

#include <memory>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"

namespace kesto::vtarget {

class StateLock {
 public:
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  friend std::unique_ptr<StateLock> lockState(const std::string&, std::string&, bool&);
  friend bool coverStateSave(const std::string&, platform::AtomicFile&);
  StateLock(std::string stateFile, std::unique_ptr<platform::FileLock> lock);
  std::string stateFile_;
  std::unique_ptr<platform::FileLock> lock_;
};

// The lock on stateFile, or null with the reason in error; busy tells whether that
// reason is a process (another, or this one) holding it.
std::unique_ptr<StateLock> lockState(const std::string& stateFile, std::string& error, bool& busy);
std::unique_ptr<StateLock> lockState(const std::string& stateFile, std::string& error);

// For a save of stateFile that this process holds the lock of: locks the replacement
// before it is committed, and when the file was missing at locking time, lets the save
// only create it, not replace one another process made meanwhile. True when nothing
// stands in the way (also when no lock is held).
bool coverStateSave(const std::string& stateFile, platform::AtomicFile& file);

}  // namespace kesto::vtarget
