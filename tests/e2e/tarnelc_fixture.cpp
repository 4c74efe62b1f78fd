/*
 * Prepares the environment, files and command lines for tarnelc runs and gives access to the
 * virtual device's state file before and after them. The constructor points the environment at
 * target.state in the test's own folder, and the destructor clears it again. A test may change the
 * options or the target, but must do so before it starts the program, which takes a copy of the
 * environment. device(), saveDevice() and deviceFile() work on target.state alone, so tests with
 * other state files load and save those themselves.
 */
#include "tests/e2e/tarnelc_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kesto::test {

const Blocks kSmallProgram = {
    {0x0000, {0x02, 0x00, 0x80}},        // LJMP 0x0080
    {0x0080, {0x80, 0xFE, 0x12, 0x34}},  // SJMP $, then data
};

vtarget::Flash flashOf(const Blocks& blocks) {
  vtarget::Flash flash;
  flash.fill(0xFF);
  for (const auto& [start, bytes] : blocks) {
    // Each block must fit within the flash, as the copy checks no bounds. Where blocks overlap,
    // the later one wins.
    std::copy(bytes.begin(), bytes.end(), flash.begin() + start);
  }
  return flash;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // "a\nb" gives "a" and "b", and "a\n" gives just "a". An empty text gives no lines, but "\n"
    // gives one empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TarnelcTest::TarnelcTest() {
  setenv("KESTO_VIRTUAL_TARGET", path("target.state").c_str(), 1);
  deviceOptions("");
}

TarnelcTest::~TarnelcTest() {
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
}

std::string TarnelcTest::writeFile(const std::string& name, const std::string& text) const {
  std::ofstream(path(name)) << text;
  return path(name);
}

void TarnelcTest::deviceOptions(const std::string& extra) const {
  const std::string options = extra.empty() ? "clock=24" : "clock=24," + extra;
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
}

std::string TarnelcTest::expand(const std::string& text) const {
  std::string out;
  size_t start = 0;
  // "@small.hex" becomes the test folder's path followed by "/small.hex". Each "@" is replaced
  // wherever it stands, so an argument cannot carry a literal one.
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', start)) {
    out += text.substr(start, at - start) + root_.path() + "/";
    start = at + 1;
  }
  return out + text.substr(start);
}

std::vector<std::string> TarnelcTest::command(const std::vector<std::string>& arguments) const {
  std::vector<std::string> line{TARNELC};
  for (const std::string& a : arguments) line.push_back(expand(a));
  return line;
}

bool TarnelcTest::deviceExists() const {
  return std::filesystem::exists(path("target.state"));
}

vtarget::DeviceState TarnelcTest::device() const {
  vtarget::DeviceState state;
  std::string error;
  // A failed load is recorded without ending the test, and the state is returned even then.
  EXPECT_EQ(vtarget::loadState(path("target.state"), state, error), vtarget::LoadResult::loaded)
      << error;
  return state;
}

void TarnelcTest::saveDevice(const vtarget::DeviceState& state) const {
  std::string error;
  ASSERT_TRUE(vtarget::saveState(path("target.state"), state, false, error)) << error;
}

std::string TarnelcTest::deviceFile() const {
  std::ifstream in(path("target.state"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kesto::test
