// Stands in the library's place at the launcher's seam: records the calls the launcher
// makes and answers as a test sets it to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_presenter.h"

namespace tarnel::test {

// The twelve start parameters one dialog call received.
struct DialogCall {
  int startAction = 1;
  int lockFlags = 0;
  std::optional<std::string> hexFile = std::nullopt;
  int portNumber = 0;
  float clockMHz = 0.0f;
  int unattended = 0;
  int enableFile = 1;
  int enableAction = 1;
  int enableDeviceInfo = 1;
  int enableLock = 1;
  int enablePort = 1;
  int enableClock = 1;

  bool operator==(const DialogCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DialogCall& call);

// Installs itself as the launcher's library for its lifetime.
class LibraryRecorder {
 public:
  LibraryRecorder();
  ~LibraryRecorder();
  LibraryRecorder(const LibraryRecorder&) = delete;
  LibraryRecorder& operator=(const LibraryRecorder&) = delete;

  int initAnswer = 1;
  int dialogAnswer = 0;
  std::vector<std::string> calls;  // "init", "dialog", "release", in order
  std::vector<DialogCall> dialogs;
};

// What a run of the launcher did: its exit code, the library calls, the boxes and beeps.
struct LaunchOutcome {
  int exitCode;
  std::vector<std::string> calls;
  std::vector<DialogCall> dialogs;
  std::vector<kesto::test::ShownBox> boxes;
  std::vector<unsigned> beeps;
};

// Runs the launcher's entry on a copy of text, with the library answering as given.
LaunchOutcome launch(const std::string& text, int initAnswer = 1, int dialogAnswer = 0);

}  // namespace tarnel::test
