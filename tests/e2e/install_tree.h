// The built tree installed as a user installs it: `cmake --install` into a temporary
// DESTDIR with the prefix /opt/kesto, and the files such an install must hold.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace kesto::test {

// The Debian packages, each an install component.
enum class Package { library, tarnel, tarnelc, dev, store };

// The package's name: libkesto1, tarnel, tarnelc, libkesto-dev.
std::string packageName(Package package);

// The dialog's module, below the prefix.
std::string viewModulePath();
// The station page's module, beside it.
std::string pageModulePath();
// The example program and its HEX files, below the prefix.
constexpr const char* kExamples = "share/doc/libkesto1/examples/";

struct InstalledFile {
  std::string path;  // below the prefix
  Package package;
  std::string linkTarget;  // for a symbolic link, what it points to; else empty
};

// The programs an install holds.
const std::vector<std::string>& installedPrograms();

// Every file and link an install holds.
std::vector<InstalledFile> expectedFiles();
// Runs a command found on PATH to its end.
ProgramResult runCommand(std::vector<std::string> command);

// Whether a file's content is an ELF object (a program or a library).
bool isElf(const std::string& content);
// The sizes of tarnel's icon in the hicolor theme.
const std::vector<int>& iconSizes();

class InstalledTree {
 public:
  static constexpr const char* kPrefix = "/opt/kesto";

  // Installs; a failed install is a test failure, seen in installed().
  InstalledTree();
  bool installed() const { return installed_; }
  // The prefix as it lies under DESTDIR, and a path below it.
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // A fresh folder for a test's own files, outside the installed tree.
  std::string workFolder(const std::string& name) const;

  // Runs a command as a user of the installed tree, with the source and build trees
  // out of reach, and the installed module folder, where the library would look for
  // its module last: each is covered by an empty folder in a mount namespace of its own.
  static ProgramResult runWithoutBuildTree(const std::vector<std::string>& command);

 private:
  TempRoot temp_;
  std::string root_;
  bool installed_ = false;
};

}  // namespace kesto::test
