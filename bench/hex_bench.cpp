// Time to write and to load a HEX file holding a full 64 KiB image, and to load one of
// 32768 one-byte records at separate addresses, in order and shuffled (goal: under
// 50 ms each).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace {

constexpr int kRounds = 20;
constexpr int32_t kImageBytes = 0x10000;

double millisecondsSince(uint64_t startNs) {
  return static_cast<double>(kesto::platform::monotonicNs() - startNs) / 1e6;
}

// A HEX file of one-byte records at every second address, in the given order.
bool writeSeparateRecords(const std::string& path, const std::vector<uint32_t>& addresses) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (const uint32_t address : addresses) {
    const unsigned sum = 1 + (address >> 8) + (address & 0xFF) + 0x5A;
    std::fprintf(out, ":01%04X005A%02X\n", address, (0x100 - (sum & 0xFF)) & 0xFF);
  }
  std::fputs(":00000001FF\n", out);
  return std::fclose(out) == 0;
}

// Milliseconds to load path once; negative when it does not load.
double loadMs(const std::string& path) {
  const uint64_t start = kesto::platform::monotonicNs();
  Mem8051* loaded = kestoReadHexFile(path.c_str(), 7);
  const double ms = millisecondsSince(start);
  if (loaded == nullptr) return -1.0;
  Mem8051Destroy(loaded);
  std::free(loaded);
  return ms;
}

int timeSeparateRecords(const std::string& path) {
  std::vector<uint32_t> addresses(0x8000);
  std::iota(addresses.begin(), addresses.end(), 0u);
  for (uint32_t& a : addresses) a *= 2;
  int failures = 0;
  for (const bool shuffled : {false, true}) {
    if (shuffled) std::shuffle(addresses.begin(), addresses.end(), std::mt19937(4870));
    const double ms = writeSeparateRecords(path, addresses) ? loadMs(path) : -1.0;
    failures += ms < 0.0;
    std::printf("  load 32768 one-byte records, %s: %8.3f ms (goal < 50 ms)\n",
                shuffled ? "random order" : "in order    ", ms);
  }
  return failures;
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench-hex-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("bench-hex: temporary folder");
    return 1;
  }
  const std::string path = folder + "/full.hex";

  auto* image = static_cast<Mem8051*>(std::malloc(sizeof(Mem8051)));
  if (image == nullptr || Mem8051Init(image, 7) == nullptr) {
    std::fputs("bench-hex: no memory for the image\n", stderr);
    return 1;
  }
  std::mt19937 random(4870);
  uint8_t bytes[kImageBytes];
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  kestoWriteTo8051Mem(image, bytes, 0, kImageBytes);

  int failures = 0;
  const uint64_t writeStart = kesto::platform::monotonicNs();
  for (int i = 0; i < kRounds; ++i) failures += kestoWriteHexFile(image, path.c_str()) != 0;
  const double writeMs = millisecondsSince(writeStart) / kRounds;

  const uint64_t loadStart = kesto::platform::monotonicNs();
  for (int i = 0; i < kRounds; ++i) {
    Mem8051* loaded = kestoReadHexFile(path.c_str(), 7);
    failures += loaded == nullptr;
    Mem8051Destroy(loaded);
    std::free(loaded);
  }
  const double loadMs = millisecondsSince(loadStart) / kRounds;

  std::printf("bench-hex: 64 KiB image, %d rounds\n", kRounds);
  std::printf("  write HEX file: %8.3f ms per file (synced to disk)\n", writeMs);
  std::printf("  load HEX file:  %8.3f ms per file\n", loadMs);

  failures += timeSeparateRecords(path);

  unlink(path.c_str());
  rmdir(folder.c_str());
  Mem8051Destroy(image);
  std::free(image);
  return failures == 0 ? 0 : 1;
}
