// Memory that cannot be obtained: every operation fails clearly and leaves the image as
// it was, never half changed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kesto/image/boot_loader_patch.h"
#include "kesto/kesto.h"
#include "tests/image/image_testing.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

const uint8_t kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(OutOfMemory, InitLeavesTheRecordOwningNothing) {
  Mem8051* record = static_cast<Mem8051*>(std::malloc(sizeof(Mem8051)));
  ASSERT_NE(record, nullptr);
  {
    AllocationLimit none(0);
    EXPECT_EQ(Mem8051Init(record, 7), nullptr);
  }
  EXPECT_EQ(record->pageMap, nullptr);
  EXPECT_EQ(record->usedPages, 0);
  EXPECT_EQ(record->spans.next, nullptr);
  Mem8051Destroy(record);
  std::free(record);
}

TEST(OutOfMemory, SpanOperationsFailAndChangeNothing) {
  const Image image = newImage();
  ASSERT_TRUE(kestoWriteTo8051Mem(image.get(), kBytes, 0x40, 16));
  ASSERT_TRUE(Mem8051AddSpan(image.get(), 0x100, 16));
  const Snapshot before = snapshotOf(*image);
  AllocationLimit none(0);

  EXPECT_EQ(Mem8051AddSpan(image.get(), 0x200, 4), nullptr);
  EXPECT_EQ(Mem8051AddSpan(image.get(), 0x50, 8), nullptr);  // would merge with 0x40...0x4F
  EXPECT_EQ(kestoWriteTo8051Mem(image.get(), kBytes, 0x300, 16), nullptr);
  EXPECT_EQ(Mem8051DeleteSpan(image.get(), 0x104, 2), nullptr);  // would split 0x100...0x10F
  EXPECT_EQ(snapshotOf(*image), before);

  // What needs no new node still works.
  EXPECT_EQ(Mem8051AddSpan(image.get(), 0x42, 4), image.get());
  EXPECT_EQ(kestoWriteTo8051Mem(image.get(), kBytes, 0x44, 2), image.get());
  EXPECT_EQ(Mem8051DeleteSpan(image.get(), 0x10C, 8), image.get());
  EXPECT_EQ(spansOf(*image), (Spans{{0x40, 0x4F}, {0x100, 0x10B}}));
  EXPECT_EQ(image->data[0x44], 1);
}

TEST(OutOfMemory, PatchReportsItAndLeavesTheImage) {
  const Image image = newImage();
  const char id[] = "QM4870_BOOT 1.0";
  ASSERT_TRUE(
      kestoWriteTo8051Mem(image.get(), reinterpret_cast<const uint8_t*>(id), 107, sizeof id));
  const Snapshot before = snapshotOf(*image);
  AllocationLimit none(0);
  EXPECT_FALSE(image::PatchBootLoaderClock(image.get(), 11.0592f));
  EXPECT_EQ(snapshotOf(*image), before);
}

// Allocations of a load: the record, its page map, then one node per separate span.
class ReaderOutOfMemory : public ::testing::TestWithParam<int> {};

TEST_P(ReaderOutOfMemory, SaysSoAndReturnsNothing) {
  TempRoot root;
  const std::string path = root.file("two spans.hex");
  writeFile(path, ":0100000055AA\n:010010006689\n:00000001FF\n");
  ScriptedPresenter boxes;
  {
    AllocationLimit limit(GetParam());
    EXPECT_EQ(kestoReadHexFile(path.c_str(), 7), nullptr);
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "There is not enough memory to load the hexfile \"" + path + "\"!");
  EXPECT_EQ(boxes.boxes[0].caption, "Vantrel SPI Programmer Error");
}

INSTANTIATE_TEST_SUITE_P(Allocations, ReaderOutOfMemory, ::testing::Values(0, 1, 2, 3));

TEST(ReaderOutOfMemory, LoadsWithJustEnough) {
  TempRoot root;
  const std::string path = root.file("two spans.hex");
  writeFile(path, ":0100000055AA\n:010010006689\n:00000001FF\n");
  ScriptedPresenter boxes;
  AllocationLimit limit(4);
  const Image image(kestoReadHexFile(path.c_str(), 7));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(spansOf(*image), (Spans{{0, 0}, {0x10, 0x10}}));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace kesto::test
