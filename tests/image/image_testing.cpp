#include "tests/image/image_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kesto::test {

void ImageDeleter::operator()(Mem8051* mem) const {
  Mem8051Destroy(mem);
  std::free(mem);
}

Image newImage(int32_t pageShift) {
  Image image(static_cast<Mem8051*>(std::malloc(sizeof(Mem8051))));
  if (image == nullptr || Mem8051Init(image.get(), pageShift) == nullptr) {
    ADD_FAILURE() << "no memory for an image";
    std::abort();
  }
  return image;
}

Spans spansOf(const Mem8051& mem) {
  Spans spans;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    spans.emplace_back(s->first, s->last);
  }
  return spans;
}

void addSpans(Mem8051& mem, const Spans& spans) {
  for (const auto& [first, last] : spans) {
    ASSERT_LE(first, 0xFFFFu);
    ASSERT_EQ(
        Mem8051AddSpan(&mem, static_cast<uint16_t>(first), static_cast<int32_t>(last - first + 1)),
        &mem);
  }
}

std::vector<int32_t> flaggedPages(const Mem8051& mem) {
  std::vector<int32_t> pages;
  const int32_t count = 1 << (16 - mem.pageShift);
  for (int32_t page = 0; page < count; ++page) {
    if (mem.pageMap[page] != 0) pages.push_back(page);
  }
  return pages;
}

Snapshot snapshotOf(const Mem8051& mem) {
  Snapshot shot{std::vector<uint8_t>(std::begin(mem.data), std::end(mem.data)),
                spansOf(mem),
                {},
                mem.pageMap,
                mem.usedPages};
  if (mem.pageMap != nullptr) {
    shot.pageMap.assign(mem.pageMap, mem.pageMap + (1 << (16 - mem.pageShift)));
  }
  return shot;
}

Image imageOf(const std::vector<Block>& blocks) {
  Image image = newImage();
  for (const Block& block : blocks) {
    kestoWriteTo8051Mem(image.get(), block.bytes.data(), static_cast<uint16_t>(block.address),
                        static_cast<int32_t>(block.bytes.size()));
  }
  return image;
}

std::vector<uint8_t> counting(uint8_t from, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kesto::test
