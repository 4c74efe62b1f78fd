// The memory image: initial state, the normalised range, merging add, trimming and
// splitting delete, page flags, copies, release and the parameter checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <random>
#include <vector>

#include "kesto/kesto.h"
#include "tests/image/image_testing.h"

namespace kesto::test {
namespace {

constexpr uint32_t kImageSize = 0x20000;

// A buffer of distinct-looking bytes as large as the whole image.
std::vector<uint8_t> pattern() {
  std::vector<uint8_t> bytes(kImageSize);
  for (uint32_t i = 0; i < kImageSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

class FreshImage : public ::testing::TestWithParam<int32_t> {};

TEST_P(FreshImage, IsErasedEmptyAndMapsTheSixteenBitSpace) {
  const Image image = newImage(GetParam());
  EXPECT_TRUE(std::all_of(std::begin(image->data), std::end(image->data),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(image->pageShift, GetParam());
  EXPECT_EQ(image->usedPages, 0);
  EXPECT_EQ(image->spans.first, 0u);
  EXPECT_EQ(image->spans.last, 0u);
  EXPECT_EQ(image->spans.next, nullptr);
  EXPECT_TRUE(flaggedPages(*image).empty());

  // The last flag of the map belongs to address 0xFFFF.
  const uint8_t byte = 0x5A;
  kestoWriteTo8051Mem(image.get(), &byte, 0xFFFF, 1);
  EXPECT_EQ(flaggedPages(*image), std::vector<int32_t>{(1 << (16 - GetParam())) - 1});
}

INSTANTIATE_TEST_SUITE_P(PageShifts, FreshImage, ::testing::Values(0, 7, 16));

struct SpanCase {
  const char* name;
  Spans before;
  uint16_t address;
  int32_t length;
  Spans after;
};

std::string caseName(const ::testing::TestParamInfo<SpanCase>& info) {
  return info.param.name;
}

class AddSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(AddSpan, MergesAsFewSpansAsPossible) {
  const Image image = newImage();
  addSpans(*image, GetParam().before);
  EXPECT_EQ(Mem8051AddSpan(image.get(), GetParam().address, GetParam().length), image.get());
  EXPECT_EQ(spansOf(*image), GetParam().after);
  EXPECT_EQ(image->usedPages, 0);
  EXPECT_TRUE(flaggedPages(*image).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddSpan,
    ::testing::Values(SpanCase{"IntoEmptyList", {}, 5, 1, {{5, 5}}},
                      SpanCase{"LengthClippedAtImageEnd", {}, 0, 0x30000, {{0, 0x1FFFF}}},
                      SpanCase{"RunsPastSixteenBits", {}, 0xFFF0, 0x20, {{0xFFF0, 0x1000F}}},
                      SpanCase{"LastAddressToImageEnd", {}, 0xFFFF, 0x20000, {{0xFFFF, 0x1FFFF}}},
                      SpanCase{"ZeroLength", {{0, 15}}, 0x10, 0, {{0, 15}}},
                      SpanCase{"NegativeLength", {{0, 15}}, 0x10, -5, {{0, 15}}},
                      SpanCase{"TouchingAbove", {{0, 15}}, 16, 16, {{0, 31}}},
                      SpanCase{"GapOfOne", {{0, 15}}, 17, 15, {{0, 15}, {17, 31}}},
                      SpanCase{"TouchingBelow", {{20, 29}}, 10, 10, {{10, 29}}},
                      SpanCase{"Inside", {{10, 20}}, 12, 4, {{10, 20}}},
                      SpanCase{"BridgesTwo", {{0, 9}, {12, 20}}, 8, 8, {{0, 20}}},
                      SpanCase{"AbsorbsThree", {{0, 9}, {20, 29}, {40, 49}}, 5, 41, {{0, 49}}},
                      SpanCase{"FillsGapExactly", {{10, 19}, {30, 39}}, 20, 10, {{10, 39}}},
                      SpanCase{"LinkedFirst", {{20, 29}}, 0, 6, {{0, 5}, {20, 29}}},
                      SpanCase{
                          "LinkedBetween", {{0, 5}, {40, 45}}, 20, 5, {{0, 5}, {20, 24}, {40, 45}}},
                      SpanCase{"LinkedLast", {{20, 29}}, 40, 6, {{20, 29}, {40, 45}}}),
    caseName);

class DeleteSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(DeleteSpan, TrimsAndSplits) {
  const Image image = newImage();
  addSpans(*image, GetParam().before);
  EXPECT_EQ(Mem8051DeleteSpan(image.get(), GetParam().address, GetParam().length), image.get());
  EXPECT_EQ(spansOf(*image), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteSpan,
    ::testing::Values(
        SpanCase{"EndOfOneAndGap", {{20, 29}, {40, 49}}, 25, 10, {{20, 24}, {40, 49}}},
        SpanCase{"SplitsOne", {{20, 29}}, 22, 4, {{20, 21}, {26, 29}}},
        SpanCase{"StartOfOne", {{20, 29}}, 15, 8, {{23, 29}}},
        SpanCase{"ExactlyOne", {{20, 29}, {40, 49}}, 20, 10, {{40, 49}}},
        SpanCase{"AcrossThree", {{10, 19}, {30, 39}, {50, 59}}, 15, 41, {{10, 14}, {56, 59}}},
        SpanCase{"MissesAll", {{20, 29}}, 0, 6, {{20, 29}}},
        SpanCase{"ZeroLength", {{20, 29}}, 22, 0, {{20, 29}}},
        SpanCase{"NegativeLength", {{20, 29}}, 22, -1, {{20, 29}}},
        SpanCase{"WholeImage", {{0, 9}, {20, 29}, {0xFFF0, 0x1FFFF}}, 0, 0x20000, {}},
        SpanCase{"AboveSixteenBits",
                 {{0xFFF0, 0x1FFFF}},
                 0xFFFF,
                 0x101,
                 {{0xFFF0, 0xFFFE}, {0x10100, 0x1FFFF}}}),
    caseName);

struct WriteCase {
  const char* name;
  std::vector<std::pair<uint16_t, int32_t>> writes;  // address, length
  Spans spans;
  std::vector<int32_t> pages;
};

class WriteTo : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTo, CopiesAddsTheSpanAndFlagsPagesOfTheMapOnly) {
  const Image image = newImage();
  const std::vector<uint8_t> bytes = pattern();
  std::vector<uint8_t> expected(kImageSize, 0xFF);
  for (const auto& [address, length] : GetParam().writes) {
    EXPECT_EQ(kestoWriteTo8051Mem(image.get(), bytes.data(), address, length), image.get());
    const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(kImageSize - address));
    if (n > 0) std::copy_n(bytes.begin(), n, expected.begin() + address);
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), std::begin(image->data)));
  EXPECT_EQ(spansOf(*image), GetParam().spans);
  EXPECT_EQ(flaggedPages(*image), GetParam().pages);
  EXPECT_EQ(image->usedPages, static_cast<int32_t>(GetParam().pages.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTo,
    ::testing::Values(
        WriteCase{"ZeroLength", {{10, 0}}, {}, {}}, WriteCase{"NegativeLength", {{10, -3}}, {}, {}},
        WriteCase{"OneByteAtPageEnd", {{127, 1}}, {{127, 127}}, {0}},
        WriteCase{"TwoBytesAcrossPages", {{127, 2}}, {{127, 128}}, {0, 1}},
        WriteCase{"FlaggedPageNotCountedAgain", {{0, 1}, {5, 1}}, {{0, 0}, {5, 5}}, {0}},
        WriteCase{"TopOfFlash", {{0x7F80, 0x80}}, {{0x7F80, 0x7FFF}}, {255}},
        WriteCase{"LastAddress", {{0xFFFF, 1}}, {{0xFFFF, 0xFFFF}}, {511}},
        WriteCase{"OnPastSixteenBits", {{0xFFFF, 2}}, {{0xFFFF, 0x10000}}, {511}},
        WriteCase{"ToImageEnd", {{0xFF80, 0x10080}}, {{0xFF80, 0x1FFFF}}, {511}},
        WriteCase{"ClippedAtImageEnd", {{0xFFF0, 0x30000}}, {{0xFFF0, 0x1FFFF}}, {511}},
        WriteCase{"Overwrites", {{0x100, 0x20}, {0x110, 0x20}}, {{0x100, 0x12F}}, {2}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(ReadFrom, CopiesOutClippedAtImageEndAndChangesNothing) {
  const Image image = newImage();
  const std::vector<uint8_t> bytes = pattern();
  kestoWriteTo8051Mem(image.get(), bytes.data(), 0x20, 0x40);
  const Snapshot before = snapshotOf(*image);

  std::vector<uint8_t> buffer(0x30000, 0xAA);
  EXPECT_EQ(kestoReadFrom8051Mem(image.get(), buffer.data(), 0x10, 0x30000), buffer.data());
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x1FFF0, std::begin(image->data) + 0x10));
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 0x1FFF0, buffer.end(), [](uint8_t b) { return b == 0xAA; }));
  // Unloaded bytes read as erased flash.
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[0x10], bytes[0]);
  EXPECT_EQ(snapshotOf(*image), before);

  std::vector<uint8_t> untouched(4, 0xAA);
  kestoReadFrom8051Mem(image.get(), untouched.data(), 0x20, 0);
  kestoReadFrom8051Mem(image.get(), untouched.data(), 0x20, -4);
  EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0xAA));
}

TEST(Destroy, ReleasesEverythingAndAllowsANewStart) {
  Mem8051Destroy(nullptr);

  const Image image = newImage();
  const std::vector<uint8_t> bytes = pattern();
  kestoWriteTo8051Mem(image.get(), bytes.data(), 0, 10);
  kestoWriteTo8051Mem(image.get(), bytes.data(), 0x300, 10);
  Mem8051AddSpan(image.get(), 0xFFF0, 0x100);
  Mem8051Destroy(image.get());
  EXPECT_EQ(image->pageMap, nullptr);
  EXPECT_EQ(image->usedPages, 0);
  EXPECT_EQ(image->spans.next, nullptr);
  EXPECT_TRUE(std::all_of(std::begin(image->data), std::end(image->data),
                          [](uint8_t b) { return b == 0xFF; }));

  ASSERT_EQ(Mem8051Init(image.get(), 7), image.get());
  EXPECT_TRUE(flaggedPages(*image).empty());
}

// Random operations against a plain model of which bytes are in a span and which pages
// hold written bytes.
TEST(SpanList, FollowsAModelThroughRandomOperations) {
  const Image image = newImage();
  const std::vector<uint8_t> bytes = pattern();
  std::bitset<kImageSize> loaded;
  std::vector<bool> pages(512);
  std::mt19937 random(4870);
  for (int step = 1; step <= 3000; ++step) {
    const uint32_t address = random() % 0x10000;
    const int32_t length = static_cast<int32_t>(random() % 300) - 20;
    const uint32_t last = std::min<uint32_t>(address + std::max(length, 0), kImageSize) - 1;
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0) {
      ASSERT_TRUE(Mem8051AddSpan(image.get(), static_cast<uint16_t>(address), length));
    }
    if (kind == 1) {
      ASSERT_TRUE(Mem8051DeleteSpan(image.get(), static_cast<uint16_t>(address), length));
    }
    if (kind == 2) {
      ASSERT_TRUE(
          kestoWriteTo8051Mem(image.get(), bytes.data(), static_cast<uint16_t>(address), length));
    }
    for (uint32_t a = address; length > 0 && a <= last; ++a) {
      loaded[a] = kind != 1;
      if (kind == 2 && a <= 0xFFFF) pages[a >> 7] = true;
    }
    if (step % 100 != 0) continue;
    Spans expected;
    for (uint32_t a = 0; a < kImageSize; ++a) {
      if (!loaded[a]) continue;
      if (!expected.empty() && expected.back().second + 1 == a) {
        expected.back().second = a;
      } else {
        expected.emplace_back(a, a);
      }
    }
    ASSERT_EQ(spansOf(*image), expected) << "after step " << step;
    std::vector<int32_t> flagged;
    for (int32_t p = 0; p < 512; ++p) {
      if (pages[p]) flagged.push_back(p);
    }
    ASSERT_EQ(flaggedPages(*image), flagged);
    ASSERT_EQ(image->usedPages, static_cast<int32_t>(flagged.size()));
  }
}

struct AssertionCase {
  const char* name;
  std::function<void()> call;
  const char* expression;
};

class Preconditions : public ::testing::TestWithParam<AssertionCase> {};

TEST_P(Preconditions, StopWithAnAssertionNamingTheParameter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string message =
      std::string("Assertion failed: ") + GetParam().expression + ", file kesto_dll, line [0-9]+";
  EXPECT_DEATH(GetParam().call(), message);
}

uint8_t someBytes[4];
Mem8051 record;

INSTANTIATE_TEST_SUITE_P(
    Cases, Preconditions,
    ::testing::Values(
        AssertionCase{"InitNullImage", [] { Mem8051Init(nullptr, 7); }, "mem"},
        AssertionCase{"InitShiftTooLarge", [] { Mem8051Init(&record, 17); },
                      "pageShift >= 0 && pageShift <= 16"},
        AssertionCase{"InitShiftNegative", [] { Mem8051Init(&record, -1); },
                      "pageShift >= 0 && pageShift <= 16"},
        AssertionCase{"AddSpanNullImage", [] { Mem8051AddSpan(nullptr, 0, 1); }, "mem"},
        AssertionCase{"DeleteSpanNullImage", [] { Mem8051DeleteSpan(nullptr, 0, 0); }, "mem"},
        AssertionCase{"WriteNullImage", [] { kestoWriteTo8051Mem(nullptr, someBytes, 0, 1); },
                      "mem"},
        AssertionCase{"WriteNullBuffer",
                      [] {
                        Mem8051Init(&record, 7);
                        kestoWriteTo8051Mem(&record, nullptr, 0, 0);
                      },
                      "buffer"},
        AssertionCase{"ReadNullImage", [] { kestoReadFrom8051Mem(nullptr, someBytes, 0, 1); },
                      "mem"},
        AssertionCase{"ReadNullBuffer",
                      [] {
                        Mem8051Init(&record, 7);
                        kestoReadFrom8051Mem(&record, nullptr, 0, 1);
                      },
                      "buffer"}),
    [](const ::testing::TestParamInfo<AssertionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto::test
