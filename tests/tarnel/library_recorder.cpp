#include "tests/tarnel/library_recorder.h"

#include <cstring>
#include <ostream>

#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/win_main.h"
#include "tests/support/lasting_text.h"

bool operator==(const KestoStartParameters& a, const KestoStartParameters& b) {
  const bool sameFile = a.hexFile == nullptr || b.hexFile == nullptr
                            ? a.hexFile == b.hexFile
                            : std::strcmp(a.hexFile, b.hexFile) == 0;
  return sameFile && a.startAction == b.startAction && a.lockFlags == b.lockFlags &&
         a.portNumber == b.portNumber && a.clockMHz == b.clockMHz && a.unattended == b.unattended &&
         a.enableFile == b.enableFile && a.enableAction == b.enableAction &&
         a.enableDeviceInfo == b.enableDeviceInfo && a.enableLock == b.enableLock &&
         a.enablePort == b.enablePort && a.enableClock == b.enableClock;
}

void PrintTo(const KestoStartParameters& s, std::ostream* out) {
  *out << "{startAction " << s.startAction << ", lockFlags 0x" << std::hex << s.lockFlags
       << std::dec << ", hexFile "
       << (s.hexFile != nullptr ? "\"" + std::string(s.hexFile) + "\"" : "none") << ", port "
       << s.portNumber << ", clock " << s.clockMHz << ", unattended " << s.unattended << ", enable "
       << s.enableFile << s.enableAction << s.enableDeviceInfo << s.enableLock << s.enablePort
       << s.enableClock << "}";
}

namespace tarnel::test {
namespace {

LibraryRecorder* current = nullptr;

int recordInit() {
  current->calls.push_back("init");
  return current->initAnswer;
}

// Takes kestoProgramDialog's arguments, whatever their list, as the record they spell.
template <typename... Arguments>
int recordDialog(Arguments... arguments) {
  current->calls.push_back("dialog");
  KestoStartParameters received{arguments...};
  // The text the launcher passed is gone after it.
  if (received.hexFile != nullptr) received.hexFile = kesto::test::lastingText(received.hexFile);
  current->dialogs.push_back(received);
  return current->dialogAnswer;
}

int recordRelease() {
  current->calls.push_back("release");
  return 1;
}

int recordBox(const char* text, const char* caption, unsigned style) {
  current->boxes.push_back({text, caption, style});
  return KESTO_ID_OK;
}

void recordBeep(unsigned type) {
  current->beeps.push_back(type);
}

}  // namespace

LibraryRecorder::LibraryRecorder() {
  current = this;
  useLibrary({recordInit, recordDialog, recordRelease, recordBox, recordBeep});
}

LibraryRecorder::~LibraryRecorder() {
  useLibrary({});
  current = nullptr;
}

LaunchOutcome launch(const std::string& text, int initAnswer, int dialogAnswer) {
  LibraryRecorder library;
  library.initAnswer = initAnswer;
  library.dialogAnswer = dialogAnswer;
  std::string writable = text;
  const int exitCode = winMain(&library, nullptr, writable.data(), kShowDefault);
  return {exitCode, library.calls, library.dialogs, library.boxes, library.beeps};
}

}  // namespace tarnel::test
