#include "vtarget/state_lock.h"

#include <map>
#include <mutex>
#include <utility>

namespace kesto::vtarget {
namespace {

std::mutex heldMutex;
// The locks this process holds, by state file name as given, for the saves.
std::map<std::string, StateLock*>& held() {
  static std::map<std::string, StateLock*> locks;
  return locks;
}

std::string inUse(const std::string& stateFile) {
  return "the virtual target " + stateFile + " is in use by another process";
}

}  // namespace

StateLock::StateLock(std::string stateFile, std::unique_ptr<platform::FileLock> lock)
    : stateFile_(std::move(stateFile)), lock_(std::move(lock)) {}

StateLock::~StateLock() {
  const std::lock_guard guard(heldMutex);
  held().erase(stateFile_);
}

std::unique_ptr<StateLock> lockState(const std::string& stateFile, std::string& error, bool& busy) {
  using Outcome = platform::FileLock::Outcome;
  Outcome outcome = Outcome::kFailed;
  busy = false;
  std::unique_ptr<platform::FileLock> lock = platform::FileLock::tryLock(stateFile, outcome, error);
  if (outcome == Outcome::kMissing) lock = platform::FileLock::forNewFile();
  if (lock == nullptr) {
    busy = outcome == Outcome::kBusy;
    if (busy) error = inUse(stateFile);
    return nullptr;
  }
  const std::lock_guard guard(heldMutex);
  // A second lock of this process on the name: busy, as for another process.
  if (held().count(stateFile) != 0) {
    busy = true;
    error = inUse(stateFile);
    return nullptr;
  }
  std::unique_ptr<StateLock> state(new StateLock(stateFile, std::move(lock)));
  held().emplace(stateFile, state.get());
  return state;
}

std::unique_ptr<StateLock> lockState(const std::string& stateFile, std::string& error) {
  bool busy = false;
  return lockState(stateFile, error, busy);
}

bool coverStateSave(const std::string& stateFile, platform::AtomicFile& file) {
  const std::lock_guard guard(heldMutex);
  const auto found = held().find(stateFile);
  if (found == held().end()) return true;
  platform::FileLock& lock = *found->second->lock_;
  if (lock.empty()) file.createOnly();
  return lock.cover(file);
}

}  // namespace kesto::vtarget
