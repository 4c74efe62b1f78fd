// The Debian packages cpack builds: each holds exactly its part of the install under
// /usr with the libraries in the multiarch folder, depends on the package of every
// library its files link (only tarnel on a GUI toolkit), and lintian finds no error,
// no warning and no missing hardening.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/install_tree.h"
#include "tests/platform/file_content.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

// Where a file of the install lies in a package: below /usr, manual pages and
// changelogs gzipped.
std::string packagedPath(const std::string& installed) {
  const bool gzipped =
      installed.rfind("share/man/", 0) == 0 ||
      (installed.rfind("share/doc/", 0) == 0 && fs::path(installed).filename() == "changelog");
  return "./usr/" + installed + (gzipped ? ".gz" : "");
}

// A package's files and links (dpkg -c lines end in "path" or "path -> target").
std::map<std::string, std::string> contents(const std::string& listing) {
  std::map<std::string, std::string> entries;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const size_t path = line.find(" ./");
    if (path == std::string::npos || line.back() == '/') continue;
    std::string entry = line.substr(path + 1);
    const size_t arrow = entry.find(" -> ");
    entries[entry.substr(0, arrow)] = arrow == std::string::npos ? "" : entry.substr(arrow + 4);
  }
  return entries;
}

// The names of the packages in a Depends field, alternatives included.
std::set<std::string> dependencyNames(const std::string& depends) {
  std::set<std::string> names;
  std::string name;
  bool inName = true;
  for (char c : depends + ",") {
    if (c == ',' || c == '|') {
      if (!name.empty()) names.insert(name);
      name.clear();
      inName = true;
    } else if (c == ' ' || c == '(' || c == '\n') {
      if (!name.empty()) inName = false;
    } else if (inName) {
      name += c;
    }
  }
  return names;
}

// The shared libraries an ELF file needs, by SONAME.
std::vector<std::string> needed(const std::string& file) {
  std::vector<std::string> sonames;
  const ProgramResult dynamic = runCommand({"readelf", "-d", file});
  std::istringstream in(dynamic.out);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find("Shared library: [");
    if (start != std::string::npos) {
      sonames.push_back(line.substr(start + 17, line.find(']', start) - start - 17));
    }
  }
  return sonames;
}

// The installed packages that hold a file of that name in a library folder.
std::set<std::string> packagesHolding(const std::string& soname) {
  std::set<std::string> packages;
  const ProgramResult search = runCommand({"dpkg", "-S", "*/" + soname});
  std::istringstream in(search.out);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    const std::string tail = "/" + soname;
    if (colon == std::string::npos || line.size() < colon + tail.size() ||
        line.compare(line.size() - tail.size(), std::string::npos, tail) != 0) {
      continue;
    }
    std::istringstream names(line.substr(0, colon));
    for (std::string name; std::getline(names, name, ',');) {
      name = name.substr(name.find_first_not_of(' '));
      packages.insert(name.substr(0, name.find(':')));
    }
  }
  return packages;
}

// A dependency on a library of the GUI toolkit or the X stack.
bool isGuiDependency(const std::string& name) {
  static const char* const stacks[] = {"libwx", "libgtk", "libgdk", "libx11", "libxcb",
                                       "libatk", "libcairo", "libpango", "libglib"};
  for (const char* stack : stacks) {
    if (name.rfind(stack, 0) == 0) return true;
  }
  return false;
}

const Package kPackages[] = {Package::library, Package::tarnel, Package::tarnelc, Package::dev,
                             Package::store};

TEST(DebianPackagesTest, HoldTheirFilesDependOnWhatTheyLinkAndPassLintian) {
  const TempRoot work;
  const ProgramResult cpack = runCommand({KESTO_CPACK, "-G", "DEB", "--config",
                                          KESTO_BUILD_DIR "/CPackConfig.cmake", "-B", work.path()});
  ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;

  std::map<Package, std::string> debs;
  for (const fs::directory_entry& entry : fs::directory_iterator(work.path())) {
    for (Package package : kPackages) {
      if (entry.path().filename().string().rfind(packageName(package) + "_" KESTO_VERSION "_", 0) ==
          0) {
        debs[package] = entry.path().string();
      }
    }
  }
  ASSERT_EQ(debs.size(), std::size(kPackages)) << cpack.out;

  for (const auto& [package, deb] : debs) {
    SCOPED_TRACE(deb);
    const ProgramResult listing = runCommand({"dpkg", "-c", deb});
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::cout << listing.out;
    std::map<std::string, std::string> unexpected = contents(listing.out);
    for (const InstalledFile& file : expectedFiles()) {
      if (file.package != package) continue;
      const auto found = unexpected.find(packagedPath(file.path));
      ASSERT_NE(found, unexpected.end()) << packagedPath(file.path) << " is not in the package";
      EXPECT_EQ(found->second, file.linkTarget) << found->first;
      unexpected.erase(found);
    }
    for (const auto& [path, target] : unexpected) ADD_FAILURE() << path << " is packaged";
  }

  // The libraries lie in the multiarch folder.
  const ProgramResult multiarch = runCommand({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"});
  EXPECT_EQ(std::string(KESTO_INSTALL_LIBDIR) + "\n", "lib/" + multiarch.out);

  for (const auto& [package, deb] : debs) {
    const ProgramResult unpack = runCommand({"dpkg-deb", "-x", deb, work.file("unpacked")});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
  }
  // The system's pkg-config file names the system's prefix.
  const ProgramResult prefix = runCommand(
      {"env", "PKG_CONFIG_PATH=" + work.file("unpacked/usr/" KESTO_INSTALL_LIBDIR "/pkgconfig"),
       "pkg-config", "--variable=prefix", "kesto"});
  EXPECT_EQ(prefix.out, "/usr\n") << prefix.err;

  // Every library that a package's program or library links comes from a package it
  // depends on, libkesto.so.1 from libkesto1; libkesto1 and tarnelc depend on no GUI
  // toolkit, tarnel does through its dialog module.
  for (const auto& [package, deb] : debs) {
    SCOPED_TRACE(deb);
    const ProgramResult depends = runCommand({"dpkg-deb", "-f", deb, "Depends"});
    const std::set<std::string> dependencies = dependencyNames(depends.out);
    const std::string own = work.file("own-" + packageName(package));
    ASSERT_EQ(runCommand({"dpkg-deb", "-x", deb, own}).status, 0);
    std::set<std::string> sonames;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(own)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      if (!isElf(readFile(entry.path()))) continue;
      for (const std::string& soname : needed(entry.path())) sonames.insert(soname);
    }
    if (package != Package::dev) {
      EXPECT_TRUE(sonames.count("libc.so.6")) << "no program or library found in the package";
    }
    for (const std::string& soname : sonames) {
      const std::set<std::string> holders = soname == "libkesto.so.1"
                                                ? std::set<std::string>{"libkesto1"}
                                                : packagesHolding(soname);
      bool depended = false;
      for (const std::string& holder : holders) depended = depended || dependencies.count(holder);
      // dpkg-shlibdeps leaves out a library none of whose symbols are used: such a link
      // is to be dropped.
      EXPECT_TRUE(depended) << soname << " (in " << ::testing::PrintToString(holders)
                            << ") is not in Depends: " << depends.out;
    }
    bool gui = false;
    for (const std::string& name : dependencies) gui = gui || isGuiDependency(name);
    EXPECT_EQ(gui, package == Package::tarnel) << depends.out;
  }

  // Pedantic, with the informational tags: a program or library built without the
  // distribution's hardening flags shows as hardening-no-bindnow or -no-fortify-functions
  // (a sanitizer's build leaves them out on purpose).
  std::vector<std::string> lintian = {"lintian", "--pedantic", "--display-info"};
  for (const auto& [package, deb] : debs) lintian.push_back(deb);
  const ProgramResult checked = runCommand(lintian);
  std::cout << "lintian:\n" << checked.out << checked.err;
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out.find("E: "), std::string::npos);
  EXPECT_EQ(checked.out.find("W: "), std::string::npos);
  if (KESTO_HARDENED) {
    EXPECT_EQ(checked.out.find(" hardening-"), std::string::npos);
  }
}

}  // namespace
}  // namespace kesto::test
