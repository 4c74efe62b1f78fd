// Any command line: no crash, no access out of bounds (the argument table and the text
// sit in allocations of their exact size), and start parameters always in range. The
// same bytes as a program's arguments, joined by the GUI entry, cut back into them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "programs/tarnel/argument_split.h"
#include "programs/tarnel/command_line.h"
#include "programs/tarnel/gui_entry.h"

namespace {

using tarnel::ArgumentTable;

void check(bool holds) {
  if (!holds) std::abort();
}

bool isFlag(int value) {
  return value == 0 || value == 1;
}

void checkInRange(const KestoStartParameters& s, const char* text, std::size_t size) {
  check(s.startAction == 1 || s.startAction == 3 || s.startAction == 4);
  check((s.lockFlags & ~0x1F) == 0);
  check(s.portNumber >= 0 && s.portNumber <= 4);
  check(s.clockMHz == 0.0f || (s.clockMHz >= 3.0f && s.clockMHz <= 24.0f));
  check(isFlag(s.unattended) && isFlag(s.enableFile));
  check(s.enableAction == s.enableFile && s.enableDeviceInfo == s.enableFile &&
        s.enableLock == s.enableFile);
  check(s.enablePort == 1 && s.enableClock == 1);
  check(s.hexFile == nullptr ||
        (s.hexFile >= text && s.hexFile + std::strlen(s.hexFile) <= text + size));
}

// The bytes up to the first NUL as the command-line text.
void readText(const uint8_t* data, std::size_t size) {
  const std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  const auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), data, length);
  text[length] = '\0';
  const auto table = std::make_unique<ArgumentTable>();
  if (const auto settings = tarnel::readStartParameters(text.get(), *table)) {
    checkInRange(*settings, text.get(), length);
  }
}

// The bytes as NUL-separated arguments after a program name.
void roundTrip(const uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"tarnel"};
  const char* bytes = reinterpret_cast<const char*>(data);
  for (std::size_t at = 0; at <= size;) {
    const std::size_t length = strnlen(bytes + at, size - at);
    arguments.emplace_back(bytes + at, length);
    at += length + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());
  if (tarnel::argumentWithQuote(argc, argv.data()) != nullptr) return;

  std::string text = tarnel::commandLineText(argc, argv.data());
  const auto table = std::make_unique<ArgumentTable>();
  const std::optional<int> count = tarnel::splitArguments(text.data(), *table);
  const std::size_t given = arguments.size() - 1;
  check(count.has_value() == (given <= tarnel::kMaxArguments));
  if (!count) return;
  check(static_cast<std::size_t>(*count) == given);
  for (std::size_t i = 0; i < given; ++i) check(arguments[i + 1] == (*table)[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readText(data, size);
  roundTrip(data, size);
  return 0;
}
