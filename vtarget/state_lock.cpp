#include "vtarget/state_lock.h"

namespace kesto::vtarget {

std::unique_ptr<platform::FileLock> lockState(const std::string& stateFile, std::string& error) {
  bool busy = false;
  std::unique_ptr<platform::FileLock> lock =
      platform::FileLock::tryLock(stateFile + ".lock", busy, error);
  if (lock == nullptr && busy) {
    error = "the virtual target " + stateFile + " is in use by another process";
  }
  return lock;
}

}  // namespace kesto::vtarget
