#include "kesto/run/verify_diagnosis.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "kesto/device/device.h"

namespace kesto::run {

VerifyDiagnosis diagnoseVerify(const Mem8051& image, const Mem8051& readBack) {
  VerifyDiagnosis d;
  const uint32_t flashEnd = device::kQM4870.flashSize();
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    for (uint32_t address = s->first; address <= s->last && address < flashEnd; ++address) {
      const uint8_t expected = image.data[address];
      const uint8_t read = readBack.data[address];
      if (expected == read) continue;
      ++d.count;
      const uint8_t differs = expected ^ read;
      d.readsOne &= differs & read;
      d.readsZero &= differs & static_cast<uint8_t>(~read);
      d.allReadErased = d.allReadErased && read == 0xFF;
      if (d.first.size() < kDifferencesListed) d.first.push_back({address, expected, read});
    }
  }
  std::sort(d.first.begin(), d.first.end(),
            [](const Difference& a, const Difference& b) { return a.address < b.address; });
  return d;
}

std::string diagnosisText(const VerifyDiagnosis& d) {
  if (d.count == 0) {
    return "The bytes read back agree with the image file: the difference came and went "
           "(a noisy or loose connection?)";
  }
  char line[96];
  std::snprintf(line, sizeof line, "%u byte%s differ%s", d.count, d.count == 1 ? "" : "s",
                d.count == 1 ? "s" : "");
  std::string text = line;
  if (d.count > d.first.size()) text += ", the first " + std::to_string(d.first.size()) + ":";
  for (const Difference& x : d.first) {
    std::snprintf(line, sizeof line, "\n0x%04X: expected 0x%02X, read 0x%02X", x.address,
                  x.expected, x.read);
    text += line;
  }
  if (d.count > 1 && d.allReadErased) {
    return text + "\nall " + std::to_string(d.count) +
           " read 0xFF: the device is erased or was not programmed";
  }
  // One byte that differs in several bits points at no bit of its own.
  if (d.count == 1 && std::popcount(static_cast<unsigned>(d.readsOne | d.readsZero)) > 1) {
    return text;
  }
  for (int bit = 0; bit < 8; ++bit) {
    const unsigned mask = 1u << bit;
    if (((d.readsOne | d.readsZero) & mask) == 0) continue;
    text += "\nbit " + std::to_string(bit) + " reads " + ((d.readsOne & mask) != 0 ? "1" : "0") +
            " at every difference";
  }
  return text;
}

}  // namespace kesto::run
