// The state file: what it keeps, when it is written, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/vtarget/target_fixture.h"
#include "vtarget/device_state.h"

namespace kesto::vtarget::test {
namespace {

DeviceState sampleState() {
  DeviceState state;
  for (size_t i = 0; i < kFlashSize; ++i) state.flash[i] = static_cast<uint8_t>(i * 31 + 7);
  state.lockBits = 0x14;
  state.signature = 0x06;
  state.statistics.count(InstructionKind::readByte) = 32768;
  state.statistics.count(ViolationKind::busy) = 3;
  state.statistics.shortestPeriodNs = 3'400;
  state.statistics.writeCycle = 19;
  return state;
}

// Every field, statistics included, through the file's own encoding.
void expectSame(const DeviceState& a, const DeviceState& b) {
  EXPECT_EQ(encodeState(a), encodeState(b));
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(StateFile, EncodedStateDecodesWhole) {
  const DeviceState state = sampleState();
  const std::vector<uint8_t> bytes = encodeState(state);
  ASSERT_EQ(bytes.size(), kStateFileSize);
  DeviceState decoded;
  std::string error;
  ASSERT_TRUE(decodeState(bytes, decoded, error)) << error;
  EXPECT_EQ(decoded.flash, state.flash);
  EXPECT_EQ(decoded.lockBits, 0x14);
  EXPECT_EQ(decoded.signature, 0x06);
  EXPECT_EQ(decoded.statistics.count(InstructionKind::readByte), 32768u);
  EXPECT_EQ(decoded.statistics.count(ViolationKind::busy), 3u);
  EXPECT_EQ(decoded.statistics.shortestPeriodNs, 3'400u);
  EXPECT_EQ(decoded.statistics.shortestGapAfterWritePageNs, kNotSeen);
  expectSame(decoded, state);
}

TEST(StateFile, AnyDamagedByteIsRefused) {
  const std::vector<uint8_t> good = encodeState(sampleState());
  const size_t offsets[] = {0,
                            7,
                            8,
                            12,
                            16,
                            16 + 12345,
                            kStateHeaderSize + kFlashSize,
                            kStateHeaderSize + kFlashSize + 2,
                            kStateFileSize - 40,
                            kStateFileSize - 1};
  for (size_t offset : offsets) {
    for (uint8_t flip : {0x01, 0x80}) {
      std::vector<uint8_t> bytes = good;
      bytes[offset] ^= flip;
      DeviceState decoded;
      std::string error;
      EXPECT_FALSE(decodeState(bytes, decoded, error)) << offset;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(StateFile, ValuesNoDeviceHasAreRefusedEvenWithAGoodChecksum) {
  DeviceState state = sampleState();
  state.lockBits = 0x3F;
  DeviceState decoded;
  std::string error;
  EXPECT_FALSE(decodeState(encodeState(state), decoded, error));
  EXPECT_EQ(error, "holds values no device has");
}

struct RefusedFileCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string message;
};

std::string sizeMessage(size_t size) {
  return "has " + std::to_string(size) + " bytes where a state file has " +
         std::to_string(kStateFileSize);
}

TEST_F(TargetTest, DamagedOrMisshapenStateFilesAreRefused) {
  std::vector<uint8_t> good = encodeState(sampleState());
  std::vector<uint8_t> flipped = good;
  flipped[20000] ^= 0x04;
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const RefusedFileCase cases[] = {
      {"flipped bit", flipped, "is damaged (checksum mismatch)"},
      {"one byte short", shorter, sizeMessage(kStateFileSize - 1)},
      {"one byte long", longer, sizeMessage(kStateFileSize + 1)},
      {"empty", {}, "is not a virtual target state file"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "is not a virtual target state file"},
  };
  for (const RefusedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(statePath(), c.bytes);
    std::string error;
    EXPECT_EQ(openDevice(statePath(), "", error), nullptr);
    EXPECT_EQ(error, "virtual target state file \"" + statePath() + "\" " + c.message);
    // Refused files are left as they are.
    EXPECT_EQ(std::filesystem::file_size(statePath()), c.bytes.size());
  }
}

TEST_F(TargetTest, BadOptionsAndUnusablePathsAreRefused) {
  std::string error;
  EXPECT_EQ(openDevice(statePath(), "desync=40", error), nullptr);
  EXPECT_NE(error.find("desync=40"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(statePath()));
  EXPECT_EQ(openDevice("", "", error), nullptr);
  EXPECT_EQ(error, "no virtual target state file named");
  EXPECT_EQ(openDevice(root_.path(), "", error), nullptr);
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
  EXPECT_EQ(openDevice(root_.file("missing/target.state"), "", error), nullptr);
  EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
}

TEST_F(TargetTest, MissingFileStartsAnErasedDeviceAndIsWrittenAtOnce) {
  open();
  DeviceState saved;
  std::string error;
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  expectSame(saved, DeviceState{});
  EXPECT_EQ(target().signature(), kDefaultSignature);
  EXPECT_EQ(target().lockBits(), kLockBitsErased);
}

// Each write is in the file by the time the device takes the next instruction.
TEST_F(TargetTest, StateIsSavedAfterEachWriteBeforeTheNextInstruction) {
  openEnabled();
  DeviceState saved;
  std::string error;
  host().programPage(7, pagePattern(3));
  exchange(kReadSignatureWord, true);
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(saved.flash[7 * 128 + 9], pagePattern(3)[9]);
  EXPECT_EQ(saved.statistics.count(InstructionKind::writePage), 1u);
  exchange(writeLockBitsWord(0x04));
  exchange(kReadSignatureWord, true);
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(lockFlags(saved.lockBits), 0x04);
  host().chipErase();
  ASSERT_EQ(host().enterProgramming(), 1);
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(saved.flash[7 * 128 + 9], 0xFF);
  EXPECT_EQ(saved.lockBits, kLockBitsErased);
  // Reads change nothing and are saved only at close.
  host().readByte(0);
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(saved.statistics.count(InstructionKind::readByte), 0u);
  ASSERT_TRUE(device_->close(error)) << error;
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(saved.statistics.count(InstructionKind::readByte), 1u);
}

// A device let go without close still finishes the save under way.
TEST_F(TargetTest, DeviceDestroyedWithoutCloseKeepsItsLastWrite) {
  openEnabled();
  host().programPage(5, pagePattern(8));
  device_.reset();
  DeviceState saved;
  std::string error;
  ASSERT_EQ(loadState(statePath(), saved, error), LoadResult::loaded) << error;
  EXPECT_EQ(saved.flash[5 * 128 + 1], pagePattern(8)[1]);
}

TEST_F(TargetTest, NextSessionKeepsTheDeviceAndStartsItsOwnStatistics) {
  openEnabled("signature=0x06");
  host().programPage(2, pagePattern(9));
  exchange(writeLockBitsWord(0x10));
  std::string error;
  ASSERT_TRUE(device_->close(error)) << error;
  device_.reset();

  open();
  EXPECT_EQ(stats().count(InstructionKind::writePage), 0u);
  EXPECT_EQ(stats().resets, 0u);
  EXPECT_EQ(target().signature(), 0x06);
  EXPECT_EQ(lockFlags(target().lockBits()), 0x10);
  ASSERT_EQ(host().enterProgramming(), 1);
  EXPECT_EQ(host().readByte(2 * 128 + 100), pagePattern(9)[100]);
}

TEST_F(TargetTest, CloseReportsASaveThatFails) {
  std::filesystem::create_directory(root_.file("dir"));
  std::string error;
  device_ = openDevice(root_.file("dir/target.state"), "", error);
  ASSERT_NE(device_, nullptr) << error;
  std::filesystem::remove_all(root_.file("dir"));
  EXPECT_FALSE(device_->close(error));
  EXPECT_NE(error.find("cannot save virtual target state file"), std::string::npos) << error;
  std::filesystem::create_directory(root_.file("dir"));
  EXPECT_TRUE(device_->close(error)) << error;
}

}  // namespace
}  // namespace kesto::vtarget::test
