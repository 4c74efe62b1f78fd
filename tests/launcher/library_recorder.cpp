#include "tests/launcher/library_recorder.h"

#include <ostream>

#include "launcher/tarnel/library_entries.h"
#include "launcher/tarnel/win_main.h"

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
  current->calls.push_back("dialog");
  current->dialogs.push_back(
      {startAction, lockFlags,
       hexFile != nullptr ? std::optional<std::string>(hexFile) : std::nullopt, portNumber,
       clockMHz, unattended, enableFile, enableAction, enableDeviceInfo, enableLock, enablePort,
       enableClock});
  return current->dialogAnswer;
}

int recordRelease() {
  current->calls.push_back("release");
  return 1;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DialogCall& c) {
  return out << "{startAction " << c.startAction << ", lockFlags 0x" << std::hex << c.lockFlags
             << std::dec << ", hexFile " << (c.hexFile ? "\"" + *c.hexFile + "\"" : "none")
             << ", port " << c.portNumber << ", clock " << c.clockMHz << ", unattended "
             << c.unattended << ", enable " << c.enableFile << c.enableAction << c.enableDeviceInfo
             << c.enableLock << c.enablePort << c.enableClock << "}";
}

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
  const int exitCode = winMain(&library, nullptr, writable.data(), kesto::platform::kShowDefault);
  return {exitCode, library.calls, library.dialogs, presenter.boxes, presenter.beeps};
}

}  // namespace tarnel::test
