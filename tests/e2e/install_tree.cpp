#include "tests/e2e/install_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kesto::test {

const std::vector<std::string>& installedPrograms() {
  static const std::vector<std::string> programs = {"vtarget", "tarnel", "tarnelc"};
  return programs;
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
      {lib + "/libkesto.so.1.0.0", Package::runtime, ""},
      {lib + "/libkesto.so.1", Package::runtime, "libkesto.so.1.0.0"},
      {lib + "/libkesto.so", Package::dev, "libkesto.so.1"},
      {"include/kesto/kesto.h", Package::dev, ""},
      {lib + "/pkgconfig/kesto.pc", Package::dev, ""},
      {cmake + "kestoConfig.cmake", Package::dev, ""},
      {cmake + "kestoConfigVersion.cmake", Package::dev, ""},
      {cmake + "kestoTargets.cmake", Package::dev, ""},
      {cmake + "kestoTargets-" KESTO_BUILD_CONFIG ".cmake", Package::dev, ""},
      {"lib/udev/rules.d/60-kesto-parport.rules", Package::runtime, ""},
      {"share/doc/kesto/README.md", Package::runtime, ""},
      {"share/doc/kesto/copyright", Package::runtime, ""},
      {"share/doc/kesto/changelog", Package::runtime, ""},
      {"share/doc/kesto/examples/README.md", Package::runtime, ""},
      {"share/doc/kesto/examples/program_device.c", Package::runtime, ""},
      {"share/doc/kesto/examples/blink.hex", Package::runtime, ""},
      {"share/doc/kesto/examples/echo.hex", Package::runtime, ""},
      {"share/doc/kesto-dev/copyright", Package::dev, ""},
      {"share/doc/kesto-dev/changelog", Package::dev, ""},
  };
  const std::filesystem::path pictures = KESTO_SOURCE_DIR "/docs";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures)) {
    if (entry.is_directory()) continue;
    const std::string relative = entry.path().lexically_relative(pictures).string();
    files.push_back({"share/doc/kesto/docs/" + relative, Package::runtime, ""});
  }
  for (const std::string& program : installedPrograms()) {
    files.push_back({"bin/" + program, Package::runtime, ""});
    files.push_back({"share/man/man1/" + program + ".1", Package::runtime, ""});
  }
  files.push_back({"share/applications/tarnel.desktop", Package::runtime, ""});
  files.push_back({"share/mime/packages/kesto-ihex.xml", Package::runtime, ""});
  for (int size : iconSizes()) {
    const std::string side = std::to_string(size);
    files.push_back(
        {"share/icons/hicolor/" + side + "x" + side + "/apps/tarnel.png", Package::runtime, ""});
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
      "mount -t tmpfs hidden \"$1\" && mount -t tmpfs hidden \"$2\" && shift 2 && exec \"$@\"",
      "sh",
      KESTO_BUILD_DIR,
      KESTO_SOURCE_DIR};
  hidden.insert(hidden.end(), command.begin(), command.end());
  return runCommand(hidden);
}

}  // namespace kesto::test
