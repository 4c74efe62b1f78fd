#include "tests/tarnel/library_recorder.h"

#include <cstring>
#include <deque>
#include <ostream>

#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/win_main.h"

namespace tarnel {

bool operator==(const LaunchSettings& a, const LaunchSettings& b) {
  const bool sameFile = a.hexFile == nullptr || b.hexFile == nullptr
                            ? a.hexFile == b.hexFile
                            : std::strcmp(a.hexFile, b.hexFile) == 0;
  return sameFile && a.startAction == b.startAction && a.lockFlags == b.lockFlags &&
         a.portNumber == b.portNumber && a.clockMHz == b.clockMHz && a.unattended == b.unattended &&
         a.enableFile == b.enableFile && a.enableAction == b.enableAction &&
         a.enableDeviceInfo == b.enableDeviceInfo && a.enableLock == b.enableLock &&
         a.enablePort == b.enablePort && a.enableClock == b.enableClock;
}

void PrintTo(const LaunchSettings& s, std::ostream* out) {
  *out << "{startAction " << s.startAction << ", lockFlags 0x" << std::hex << s.lockFlags
       << std::dec << ", hexFile "
       << (s.hexFile != nullptr ? "\"" + std::string(s.hexFile) + "\"" : "none") << ", port "
       << s.portNumber << ", clock " << s.clockMHz << ", unattended " << s.unattended << ", enable "
       << s.enableFile << s.enableAction << s.enableDeviceInfo << s.enableLock << s.enablePort
       << s.enableClock << "}";
}

}  // namespace tarnel

namespace tarnel::test {
namespace {

LibraryRecorder* current = nullptr;

int recordInit() {
  current->calls.push_back("init");
  return current->initAnswer;
}

int recordDialog(int startAction, int lockFlags, const char* hexFile, int portNumber,
                 float clockMHz, int unattended, int enableFile, int enableAction,
                 int enableDeviceInfo, int enableLock, int enablePort, int enableClock) {
  static std::deque<std::string> names;  // the text the launcher passed is gone after it
  current->calls.push_back("dialog");
  current->dialogs.push_back({startAction, lockFlags,
                              hexFile != nullptr ? names.emplace_back(hexFile).c_str() : nullptr,
                              portNumber, clockMHz, unattended, enableFile, enableAction,
                              enableDeviceInfo, enableLock, enablePort, enableClock});
  return current->dialogAnswer;
}

int recordRelease() {
  current->calls.push_back("release");
  return 1;
}

}  // namespace

LibraryRecorder::LibraryRecorder() {
  current = this;
  useLibrary({recordInit, recordDialog, recordRelease});
}

LibraryRecorder::~LibraryRecorder() {
  useLibrary({});
  current = nullptr;
}

LaunchOutcome launch(const std::string& text, int initAnswer, int dialogAnswer) {
  LibraryRecorder library;
  library.initAnswer = initAnswer;
  library.dialogAnswer = dialogAnswer;
  kesto::test::ScriptedPresenter presenter;
  std::string writable = text;
  const int exitCode = winMain(&library, nullptr, writable.data(), kesto::standins::kShowDefault);
  return {exitCode, library.calls, library.dialogs, presenter.boxes, presenter.beeps};
}

}  // namespace tarnel::test
