// The programs and libraries of the build tree as the README's commands run them: no
// RUNPATH or RPATH has an empty entry, which the loader takes for the current folder
// (a library put there would be loaded into the program).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/install_tree.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

// True for an executable or shared object: ELF magic and type 2 or 3.
bool isLinkedElf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char header[18] = {};
  if (!in.read(header, sizeof header)) return false;
  return std::string(header, 4) == "\x7F" "ELF" && (header[16] == 2 || header[16] == 3);
}

// The search paths readelf shows for the file: "[a:b]" of each RUNPATH and RPATH line.
std::vector<std::string> searchPaths(const std::string& dynamic) {
  std::vector<std::string> paths;
  for (const char* kind : {"Library runpath: [", "Library rpath: ["}) {
    for (size_t at = dynamic.find(kind); at != std::string::npos; at = dynamic.find(kind, at)) {
      at += std::string(kind).size();
      paths.push_back(dynamic.substr(at, dynamic.find(']', at) - at));
    }
  }
  return paths;
}

bool hasEmptyEntry(const std::string& path) {
  return path.empty() || path.front() == ':' || path.back() == ':' ||
         path.find("::") != std::string::npos;
}

TEST(BuildTree, NoBuiltFileSearchesTheCurrentFolderForItsLibraries) {
  std::set<std::string> looked;
  std::error_code error;
  // Folders that tests make and remove meanwhile are passed over.
  for (fs::recursive_directory_iterator it(KESTO_BUILD_DIR, error), end; !error && it != end;
       it.increment(error)) {
    const fs::directory_entry& entry = *it;
    if (entry.is_symlink() || !entry.is_regular_file() || !isLinkedElf(entry.path())) continue;
    const ProgramResult dynamic = runCommand({"readelf", "-d", entry.path().string()});
    if (dynamic.status != 0) continue;  // one a build or test is writing now
    looked.insert(entry.path().filename().string());
    for (const std::string& path : searchPaths(dynamic.out)) {
      EXPECT_FALSE(hasEmptyEntry(path)) << entry.path() << ": [" << path << "]";
    }
  }
  for (const char* program : {"tarnel", "tarnelc", "vtarget", "libkesto.so.1.0.0"}) {
    EXPECT_TRUE(looked.count(program)) << program;
  }
}

}  // namespace
}  // namespace kesto::test
