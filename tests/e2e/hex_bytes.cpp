#include "tests/e2e/hex_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace kesto::test {

Flash dataRecords(const std::string& path) {
  Flash bytes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    EXPECT_EQ(line[0], ':') << path << ": " << line;
    std::vector<uint8_t> record;
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
      record.push_back(static_cast<uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    uint8_t sum = 0;
    for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0) << path << ": " << line;
    if (record.size() < 5 || record[3] != 0x00) continue;
    const size_t address = record[1] * 256u + record[2];
    for (size_t i = 0; i < record[0]; ++i) {
      EXPECT_LT(address + i, kFlashSize) << path;
      if (address + i < kFlashSize) bytes[address + i] = record[4 + i];
    }
  }
  return bytes;
}

std::string hexText(const Blocks& blocks) {
  std::string text;
  for (const auto& [start, bytes] : blocks) {
    for (size_t at = 0; at < bytes.size(); at += 16) {
      const size_t count = std::min<size_t>(16, bytes.size() - at);
      const unsigned address = start + at;
      unsigned sum = count + (address >> 8) + (address & 0xFF);
      char field[16];
      std::snprintf(field, sizeof field, ":%02zX%04X00", count, address);
      text += field;
      for (size_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%02X", bytes[at + i]);
        text += field;
        sum += bytes[at + i];
      }
      std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
      text += field;
    }
  }
  return text + ":00000001FF\n";
}

}  // namespace kesto::test
