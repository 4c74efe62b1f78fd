// Time to write and to load a HEX file holding a full 64 KiB image.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace {

constexpr int kRounds = 20;
constexpr int32_t kImageBytes = 0x10000;

double millisecondsSince(uint64_t startNs) {
  return static_cast<double>(kesto::platform::monotonicNs() - startNs) / 1e6;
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

  unlink(path.c_str());
  rmdir(folder.c_str());
  Mem8051Destroy(image);
  std::free(image);
  return failures == 0 ? 0 : 1;
}
