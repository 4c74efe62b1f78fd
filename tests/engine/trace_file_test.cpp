// The port trace file as test equipment reads it: the lines of a real transaction
// decode into the words the device received, and tracing changes nothing it sees.
#include <cstdlib>
#include <string>
#include <vector>

#include "kesto/engine/instructions.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/trace_words.h"

namespace kesto::test {
namespace {

using vtarget::PortAccess;
using vtarget::PortRegister;

std::vector<uint32_t> sent(const std::vector<TracedWord>& words) {
  std::vector<uint32_t> out;
  for (const TracedWord& w : words) out.push_back(w.sent);
  return out;
}

class TraceFile : public DeviceTest {
 protected:
  void TearDown() override {
    DeviceTest::TearDown();
    unsetenv("KESTO_VIRTUAL_TRACE");
  }
  const std::string tracePath = root.file("port.trace");
};

TEST_F(TraceFile, DecodesIntoTheWordsTheDeviceReceived) {
  setenv("KESTO_VIRTUAL_TRACE", tracePath.c_str(), 1);
  open();
  Image image;
  image.write(0x0100, {0xA5, 0x5A});
  char* name = nullptr;
  ASSERT_EQ(run(image.get(), KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0, &name),
            KESTO_RESULT_SUCCESS);
  std::free(name);
  const std::vector<PortAccess> seen = target->trace();
  const vtarget::Statistics counted = stats();
  close();

  const std::vector<PortAccess> fromFile = traceFileAccesses(tracePath);
  // The same accesses in the same order, the times counted from the port's opening.
  ASSERT_EQ(fromFile.size(), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(fromFile[i].reg, seen[i].reg) << i;
    ASSERT_EQ(fromFile[i].value, seen[i].value) << i;
    ASSERT_EQ(fromFile[i].timeNs - fromFile[0].timeNs, seen[i].timeNs - seen[0].timeNs) << i;
  }
  const std::vector<TracedWord> words = tracedWords(fromFile);
  ASSERT_EQ(sent(words), sent(tracedWords(seen)));
  // And they are the instructions the device counted.
  size_t signatures = 0, pageLoads = 0, writePages = 0, byteReads = 0;
  for (const uint32_t word : sent(words)) {
    signatures += word == engine::kReadSignature;
    pageLoads += (word >> 24) == 0x40 || (word >> 24) == 0x48;
    writePages += (word >> 24) == 0x4C;
    byteReads += (word >> 24) == 0x20 || (word >> 24) == 0x28;
  }
  EXPECT_EQ(signatures, counted.count(vtarget::InstructionKind::readSignature));
  EXPECT_EQ(pageLoads, counted.count(vtarget::InstructionKind::loadPageByte));
  EXPECT_EQ(writePages, counted.count(vtarget::InstructionKind::writePage));
  EXPECT_EQ(byteReads, counted.count(vtarget::InstructionKind::readByte));
  EXPECT_EQ(writePages, 1u);
  EXPECT_EQ(sent(words).front(), engine::kProgrammingEnable);
}

}  // namespace
}  // namespace kesto::test
