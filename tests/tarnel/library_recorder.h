// Stands in the library's place at the launcher's seam: records the calls the launcher
// makes and answers as a test sets it to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "tests/support/scripted_presenter.h"

// Start parameters compare field by field, the HEX file by its text.
bool operator==(const KestoStartParameters& a, const KestoStartParameters& b);
void PrintTo(const KestoStartParameters& parameters, std::ostream* out);

namespace tarnel::test {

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
  // What each dialog call received; a HEX file name is a copy that lives as long as
  // the test program.
  std::vector<KestoStartParameters> dialogs;
  // The boxes and beeps the launcher asked the library for; each box answered OK.
  std::vector<kesto::test::ShownBox> boxes;
  std::vector<unsigned> beeps;
};

// What a run of the launcher did: its exit code, the library calls, the boxes and beeps.
struct LaunchOutcome {
  int exitCode;
  std::vector<std::string> calls;
  std::vector<KestoStartParameters> dialogs;
  std::vector<kesto::test::ShownBox> boxes;
  std::vector<unsigned> beeps;
};

// Runs the launcher's entry on a copy of text, with the library answering as given.
LaunchOutcome launch(const std::string& text, int initAnswer = 1, int dialogAnswer = 0);

}  // namespace tarnel::test
