// What a verify failure looks like: the image's spans read back, every differing byte
// counted, the first few listed, and a bit that differs the same way at each of them
// named (a stuck data line or a broken cell shows as one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace kesto::run {

constexpr size_t kDifferencesListed = 8;

struct Difference {
  uint32_t address;
  uint8_t expected;
  uint8_t read;
};

struct VerifyDiagnosis {
  uint32_t count = 0;             // differing bytes in the image's spans
  std::vector<Difference> first;  // up to kDifferencesListed of them, lowest first
  // The bits that differ at every differing byte and read 1 there, and those that read 0.
  uint8_t readsOne = 0xFF;
  uint8_t readsZero = 0xFF;
  bool allReadErased = true;  // every differing byte read 0xFF
};

// Compares the image's span bytes within the flash with the same addresses of readBack.
VerifyDiagnosis diagnoseVerify(const Mem8051& image, const Mem8051& readBack);

// The diagnosis in lines: the count, each listed difference as
// "0xADDR: expected 0xEE, read 0xRR", then each bit that reads the same wrong value at
// every difference, listed or not ("bit 0 reads 1 at every difference"); of a single
// byte, only a bit that alone differs. Of several that all read 0xFF, that they do: the
// device is erased.
std::string diagnosisText(const VerifyDiagnosis& diagnosis);

}  // namespace kesto::run
