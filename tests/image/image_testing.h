// Helpers for the memory image tests: heap images, span lists as values, whole-image
// snapshots, small files, and an allocator that runs out on purpose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesto/kesto.h"

namespace kesto::test {

// A heap image, as the reader hands them out; destroyed and freed when it goes.
struct ImageDeleter {
  void operator()(Mem8051* mem) const;
};
using Image = std::unique_ptr<Mem8051, ImageDeleter>;
Image newImage(int32_t pageShift = 7);

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
Spans spansOf(const Mem8051& mem);
// Adds each span with Mem8051AddSpan; each must lie at or below 0xFFFF + length.
void addSpans(Mem8051& mem, const Spans& spans);

// Indexes of the page flags that are 1.
std::vector<int32_t> flaggedPages(const Mem8051& mem);

// Everything an operation could change.
struct Snapshot {
  std::vector<uint8_t> data;
  Spans spans;
  std::vector<int32_t> pageMap;
  const int32_t* pageMapAddress;
  int32_t usedPages;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshotOf(const Mem8051& mem);

// Bytes at an address of the 16-bit space.
struct Block {
  uint32_t address;
  std::vector<uint8_t> bytes;
};
// An image holding the blocks.
Image imageOf(const std::vector<Block>& blocks);
// count bytes from, from + 1, ...
std::vector<uint8_t> counting(uint8_t from, size_t count);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
// Names in the folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace kesto::test
