// Whole-file reads and writes for tests that look at or damage a store file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kesto::test {

// The file's content; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Writes the file whole; false on failure.
inline bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return !out.fail();
}

}  // namespace kesto::test
