#include "tests/e2e/install_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kesto::test {

const std::vector<std::string>& installedPrograms() {
  static const std::vector<std::string> programs = {"vtarget", "tarnel", "tarnelc"};
  return programs;
}

std::string packageName(Package package) {
  static const char* const names[] = {"libkesto1", "tarnel", "tarnelc", "libkesto-dev",
                                      "kesto-store"};
  return names[static_cast<int>(package)];
}

std::string viewModulePath() {
  return KESTO_INSTALL_LIBDIR "/" KESTO_VIEW_MODULE_FOLDER "/" KESTO_VIEW_MODULE_FILE;
}

std::string pageModulePath() {
  return KESTO_INSTALL_LIBDIR "/" KESTO_VIEW_MODULE_FOLDER "/" KESTO_PAGE_MODULE_FILE;
}

ProgramResult runCommand(std::vector<std::string> command) {
  command.insert(command.begin(), "/usr/bin/env");
  return runProgram(command);
}

bool isElf(const std::string& content) {
  return content.compare(0, 4,
                         "\x7f"
                         "ELF") == 0;
}

const std::vector<int>& iconSizes() {
  static const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 256};
  return sizes;
}

std::vector<InstalledFile> expectedFiles() {
  const std::string lib = KESTO_INSTALL_LIBDIR;
  const std::string cmake = lib + "/cmake/kesto/";
  std::vector<InstalledFile> files = {
      {lib + "/libkesto.so.1.0.0", Package::library, ""},
      {lib + "/libkesto.so.1", Package::library, "libkesto.so.1.0.0"},
      {"share/doc/libkesto1/README.md", Package::library, ""},
      {viewModulePath(), Package::tarnel, ""},
      {lib + "/" KESTO_VIEW_MODULE_FOLDER "/" KESTO_STORE_SQLITE_MODULE_FILE, Package::store, ""},
      {lib + "/" KESTO_VIEW_MODULE_FOLDER "/" KESTO_STORE_POSTGRESQL_MODULE_FILE, Package::store,
       ""},
      {pageModulePath(), Package::tarnelc, ""},
      {"share/applications/tarnel.desktop", Package::tarnel, ""},
      {"share/mime/packages/kesto-ihex.xml", Package::tarnel, ""},
      {"lib/udev/rules.d/60-kesto-parport.rules", Package::tarnelc, ""},
      {"lib/udev/rules.d/60-kesto-gpio.rules", Package::tarnelc, ""},
      {"lib/udev/rules.d/60-kesto-ftdi.rules", Package::tarnelc, ""},
      {"share/bash-completion/completions/tarnelc", Package::tarnelc, ""},
      {"share/zsh/vendor-completions/_tarnelc", Package::tarnelc, ""},
      {"share/fish/vendor_completions.d/tarnelc.fish", Package::tarnelc, ""},
      {lib + "/libkesto.so", Package::dev, "libkesto.so.1"},
      {"include/kesto/kesto.h", Package::dev, ""},
      {lib + "/pkgconfig/kesto.pc", Package::dev, ""},
      {cmake + "kestoConfig.cmake", Package::dev, ""},
      {cmake + "kestoConfigVersion.cmake", Package::dev, ""},
      {cmake + "kestoTargets.cmake", Package::dev, ""},
      {cmake + "kestoTargets-" KESTO_BUILD_CONFIG ".cmake", Package::dev, ""},
  };
  for (const char* example : {"README.md", "program_device.c", "blink.hex", "echo.hex"}) {
    files.push_back({std::string(kExamples) + example, Package::library, ""});
  }
  for (Package package :
       {Package::library, Package::tarnel, Package::tarnelc, Package::dev, Package::store}) {
    for (const char* document : {"copyright", "changelog"}) {
      files.push_back({"share/doc/" + packageName(package) + "/" + document, package, ""});
    }
  }
  const std::filesystem::path pictures = KESTO_SOURCE_DIR "/docs";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures)) {
    if (entry.is_directory()) continue;
    const std::string relative = entry.path().lexically_relative(pictures).string();
    files.push_back({"share/doc/libkesto1/docs/" + relative, Package::library, ""});
  }
  for (const std::string& program : installedPrograms()) {
    const Package package = program == "tarnel" ? Package::tarnel : Package::tarnelc;
    files.push_back({"bin/" + program, package, ""});
    files.push_back({"share/man/man1/" + program + ".1", package, ""});
  }
  for (int size : iconSizes()) {
    const std::string side = std::to_string(size);
    files.push_back(
        {"share/icons/hicolor/" + side + "x" + side + "/apps/tarnel.png", Package::tarnel, ""});
  }
  return files;
}

InstalledTree::InstalledTree() : root_(temp_.file("stage") + kPrefix) {
  const ProgramResult install =
      runProgram({"/usr/bin/env", "DESTDIR=" + temp_.file("stage"), KESTO_CMAKE, "--install",
                  KESTO_BUILD_DIR, "--prefix", kPrefix});
  EXPECT_EQ(install.status, 0) << install.out << install.err;
  installed_ = install.status == 0;
}

std::string InstalledTree::workFolder(const std::string& name) const {
  const std::string folder = temp_.file(name);
  std::filesystem::create_directories(folder);
  return folder;
}

ProgramResult InstalledTree::runWithoutBuildTree(const std::vector<std::string>& command) {
  // The build tree first: it may lie inside the source tree.
  std::vector<std::string> hidden = {
      "unshare",
      "--user",
      "--map-root-user",
      "--mount",
      "--",
      "/bin/sh",
      "-c",
      "while [ \"$1\" != -- ]; do mount -t tmpfs hidden \"$1\" || exit 125; shift; done; "
      "shift; exec \"$@\"",
      "sh",
      KESTO_BUILD_DIR,
      KESTO_SOURCE_DIR};
  if (std::filesystem::is_directory(KESTO_INSTALLED_MODULE_DIR)) {
    hidden.push_back(KESTO_INSTALLED_MODULE_DIR);
  }
  hidden.push_back("--");
  hidden.insert(hidden.end(), command.begin(), command.end());
  return runCommand(hidden);
}

}  // namespace kesto::test
