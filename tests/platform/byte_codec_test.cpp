/*
 * Checks the byte format at its edges: field order, reads past the end, and sealed bodies that
 * were damaged. What ByteWriter or seal produces is fed back to ByteReader or unseal.
 */
#include "platform/byte_codec.h"

#include <gtest/gtest.h>

namespace kesto::platform {
namespace {

TEST(ByteCodecTest, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
}

TEST(ByteCodecTest, FieldsReadBackInOrderAndNoReadPassesTheEnd) {
  ByteWriter out;
  out.u16(0xC001);
  out.u32(0x80000005u);
  out.name("LastUsedPPort");
  // Low byte first: 0xC001 is written as 01 C0. The length 6 is given because the bytes include
  // zeros.
  EXPECT_EQ(out.data().substr(0, 6), std::string("\x01\xC0\x05\x00\x00\x80", 6));
  ByteReader in(out.data());
  uint16_t a = 0;
  uint32_t b = 0;
  std::string_view name;
  ASSERT_TRUE(in.u16(a) && in.u32(b) && in.name(name));
  EXPECT_EQ(a, 0xC001);
  EXPECT_EQ(b, 0x80000005u);
  EXPECT_EQ(name, "LastUsedPPort");
  EXPECT_TRUE(in.atEnd());
  EXPECT_FALSE(in.u16(a));
  EXPECT_FALSE(in.atEnd()) << "a failed read leaves the reader failed";
  std::string_view none;
  // Even a read of no bytes fails once the reader has failed.
  EXPECT_FALSE(in.bytes(0, none));
}

TEST(ByteCodecTest, ANameLongerThanWhatIsLeftFails) {
  // The length field says 5, but only the 3 bytes of "abc" follow it.
  ByteReader in(
      std::string_view("\x05\x00"
                       "abc",
                       5));
  std::string_view name;
  EXPECT_FALSE(in.name(name));
}

TEST(ByteCodecTest, ASealedBodyComesBackOnlyWhenMagicAndChecksumHold) {
  const std::string sealed = seal("magic\n", "body bytes");
  EXPECT_EQ(unseal("magic\n", sealed), "body bytes");
  EXPECT_EQ(unseal("magic\n", seal("magic\n", "")), "");
  std::string flipped = sealed;
  flipped[8] ^= 0x01;
  // Damaged, cut short, too long, without a body or checksum, and empty.
  const std::string cases[] = {
      flipped, sealed.substr(0, sealed.size() - 1), sealed + "x", "magic\n", "",
  };
  for (const std::string& bad : cases) EXPECT_FALSE(unseal("magic\n", bad)) << bad.size();
  EXPECT_FALSE(unseal("other\n", sealed));
}

}  // namespace
}  // namespace kesto::platform
