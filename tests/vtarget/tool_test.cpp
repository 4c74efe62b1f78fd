// build/bin/vtarget run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "tests/vtarget/target_fixture.h"
#include "vtarget/device_state.h"
#include "vtarget/state_lock.h"

namespace kesto::vtarget::test {
namespace {

// Runs the built command-line tool as a child process and compares its exit status, standard
// output and standard error with expected texts. The state file is the meeting point: a test lets
// the tool write it and then opens it in the in-process device, or closes a device session and
// lets the tool report on it. Status 0 means success, 1 a command that failed and 2 wrong usage. A
// session has to be closed before a command that writes its file, since the tool refuses a file in
// use.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ToolTest : public TargetTest {
 protected:
  ToolRun vtarget(const std::string& arguments) {
    const std::string errFile = root_.file("stderr");
    // The shell splits and interprets the arguments, so a caller can add a redirection such as
    // >/dev/full, but a path with spaces would fall apart. Standard error goes to a file because
    // popen hands back standard output alone.
    const std::string command = std::string(KESTO_VTARGET_TOOL) + " " + arguments + " 2>" + errFile;
    ToolRun run{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // Waits for the tool to exit, so the error file is complete when it is read next.
    const int status = pclose(pipe);
    // A tool killed by a signal gives -1, which matches no expected status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), {});
    return run;
  }
  std::string file(const std::string& name, const std::string& text) {
    writeContent(root_.file(name), text);
    return root_.file(name);
  }
  static bool writeContent(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so a failed last write also shows in fail().
    out.close();
    return !out.fail();
  }
  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string encodedErasedState() {
    const std::vector<uint8_t> bytes = encodeState(DeviceState());
    return std::string(bytes.begin(), bytes.end());
  }
};

struct UsageCase {
  const char* arguments;
  const char* message;
};

TEST_F(ToolTest, UsageErrorsExitTwoWithTheUsage) {
  const UsageCase cases[] = {
      {"", "vtarget: no command given"},
      {"erase x", "vtarget: unknown command \"erase\""},
      {"show", "vtarget: wrong number of arguments for show"},
      {"load a", "vtarget: wrong number of arguments for load"},
      {"dump a b", "vtarget: wrong number of arguments for dump"},
      {"init a noise=0.1", "vtarget: init takes only signature=0xNN"},
  };
  for (const UsageCase& c : cases) {
    const ToolRun run = vtarget(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    // With position 0, rfind can match at the start only, which makes this a prefix test.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: vtarget init [--force] FILE"), std::string::npos) << c.arguments;
    EXPECT_TRUE(run.out.empty());
  }
}

TEST_F(ToolTest, HelpStatesTheDeviceFacts) {
  const ToolRun run = vtarget("help");
  EXPECT_EQ(run.status, 0);
  // Typed out here rather than taken from the model's constants, so a change to a timing, an
  // option or the trace format may need a change in this list too.
  for (const char* fact :
       {"usage: vtarget", "stuck=ADDR:MASK", "200 us", "5000 us", "450 ms", "byte answer 0x00",
        "0x69 0x59 0x79", "LPT2 (0x278)", "LPT3 (0x3BC)", "2:absent", "KESTO_VIRTUAL_TRACE",
        "<W|R><register offset 0, 1 or 2>", "stop=N", "miso=0|1", "latency=NS[:J]"}) {
    EXPECT_NE(run.out.find(fact), std::string::npos) << fact;
  }
}

TEST_F(ToolTest, InitThenShowGivesAnErasedDevice) {
  ASSERT_EQ(vtarget("init " + statePath() + " signature=0x0D").status, 0);
  const ToolRun run = vtarget("show " + statePath());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected =
      "signature: 0x0D\nlock_flags: 0x00\ninstructions.programming_enable: 0\n";
  // The first three lines are checked as one block, which fixes their order; the lines below may
  // stand anywhere.
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // The leading newline ties a match to the start of a line. Measurements not taken yet read none,
  // while counters read 0.
  for (const char* line : {"\nviolations.read_access: 0\n", "\nshortest_period_ns: none\n",
                           "\nwrite_cycle: none\n", "\nvalues_outside_table: 0\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
}

TEST_F(ToolTest, ShowReportsTheLastSession) {
  openEnabled();
  exchange(setWriteCycleWord(19));
  exchange(writeLockBitsWord(0x0B));
  host().programPage(1, pagePattern(0));
  std::string error;
  // The tool reads the file and not the running device, so the session is closed before show runs.
  ASSERT_TRUE(device_->close(error)) << error;
  const ToolRun run = vtarget("show " + statePath());
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* line : {"lock_flags: 0x0B\n", "write_cycle: 19\n", "resets: 1\n",
                           "instructions.write_page: 1\n", "enable_attempts: 1\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
}

TEST_F(ToolTest, LoadedBytesAnswerThroughTheProtocolAndDumpShowsThem) {
  ASSERT_EQ(vtarget("init " + statePath()).status, 0);
  // Three bytes, 02 33 7A, at 0x0030. The record's bytes before the checksum add up to 0xE2, and
  // 0x1E brings the sum to 0x100.
  const std::string hex = file("image.hex", ":0300300002337A1E\n:00000001FF\n");
  ToolRun run = vtarget("load " + statePath() + " " + hex);
  ASSERT_EQ(run.status, 0) << run.err;
  open();
  ASSERT_EQ(host().enterProgramming(), 1);
  EXPECT_EQ(host().readByte(0x31), 0x33);
  // No erase comes first, so the page write ANDs 0xF0 into the loaded bytes: 02 33 7A become 00 30
  // 70, as the dump line for 0x0030 shows.
  host().programPage(0, std::vector<uint8_t>(128, 0xF0));
  std::string error;
  ASSERT_TRUE(device_->close(error)) << error;
  run = vtarget("dump " + statePath());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 44), ":10000000F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0\n");
  EXPECT_NE(run.out.find(":10003000003070F0F0F0F0F0F0F0F0F0F0F0F0F0"), std::string::npos);
  // 2,048 records of 16 bytes cover the 32 KiB flash, erased parts included. A record takes 44
  // characters with its newline and the end record 12.
  EXPECT_EQ(run.out.size(), 2048u * 44 + 12);
}

struct FailureCase {
  const char* name;
  std::string arguments;
  // Compared with the whole of standard error, unlike the usage messages, which are matched as a
  // prefix.
  std::string message;
};

TEST_F(ToolTest, FailuresExitOneWithTheReason) {
  ASSERT_EQ(vtarget("init " + statePath()).status, 0);
  const std::string damaged = file("damaged.state", "not a state");
  // A record whose checksum should be 1E but reads 1F.
  const std::string badHex = file("bad.hex", ":0300300002337A1F\n:00000001FF\n");
  const std::string missing = root_.file("missing.state");
  const FailureCase cases[] = {
      {"show damaged", "show " + damaged,
       "vtarget: virtual target state file \"" + damaged +
           "\" is not a virtual target state file\n"},
      {"dump missing", "dump " + missing,
       "vtarget: virtual target state file \"" + missing +
           "\" does not exist (vtarget init makes it)\n"},
      {"load bad hex", "load " + statePath() + " " + badHex,
       "vtarget: " + badHex + ": line 1: checksum mismatch\n"},
      {"load missing hex", "load " + statePath() + " " + missing,
       "vtarget: cannot open HEX file \"" + missing + "\"\n"},
      {"init bad signature", "init " + statePath() + " signature=0x100",
       "vtarget: virtual target option \"signature=0x100\": the value must be a byte such as "
       "0x01\n"},
  };
  for (const FailureCase& c : cases) {
    const ToolRun run = vtarget(c.arguments);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.message) << c.name;
  }
  // The failed load left the device as it was.
  DeviceState state;
  std::string error;
  ASSERT_EQ(loadState(statePath(), state, error), LoadResult::loaded) << error;
  // The rejected record would have put 0x02 here.
  EXPECT_EQ(state.flash[0x30], 0xFF);
}

struct InitCase {
  const char* name;
  std::string content;  // what FILE holds before init
  bool replaced;        // without --force
};

TEST_F(ToolTest, InitReplacesOnlyAStateFileUnlessForced) {
  std::string stateFile = encodedErasedState();
  std::string damaged = stateFile;
  damaged[100] ^= 0x5A;
  std::string otherVersion = stateFile;
  // Bytes 0 to 7 stay intact in both altered copies, which is enough for init to replace them; the
  // five-byte piece below is not.
  otherVersion[8] = 9;
  const InitCase cases[] = {
      {"state file", stateFile, true},
      {"damaged state file", damaged, true},
      {"state file of another version", otherVersion, true},
      {"empty file", "", true},
      {"HEX file", ":0300300002337A1E\n:00000001FF\n", false},
      {"document", "Board notes: keep this.\n", false},
      {"state file's mark cut short", stateFile.substr(0, 5), false},
  };
  for (const InitCase& c : cases) {
    const std::string path = file("target", c.content);
    ToolRun run = vtarget("init " + path + " signature=0x0D");
    DeviceState state;
    std::string error;
    if (c.replaced) {
      EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
      EXPECT_EQ(loadState(path, state, error), LoadResult::loaded) << c.name << ": " << error;
      EXPECT_EQ(state.signature, 0x0D) << c.name;
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "vtarget: \"" + path +
                           "\" is not a virtual target state file; init --force replaces it\n")
        << c.name;
    EXPECT_EQ(contentOf(path), c.content) << c.name;
    // --force in either place.
    for (const std::string& arguments :
         {"init --force " + path, "init " + path + " signature=0x0D --force"}) {
      run = vtarget(arguments);
      EXPECT_EQ(run.status, 0) << c.name << ", " << arguments << ": " << run.err;
      EXPECT_EQ(loadState(path, state, error), LoadResult::loaded) << c.name << ": " << error;
      // Puts the foreign content back; otherwise the second form would find a valid state file and
      // succeed even if its --force were ignored.
      ASSERT_TRUE(writeContent(path, c.content));
    }
  }
  EXPECT_NE(vtarget("help").out.find("--force"), std::string::npos);
}

TEST_F(ToolTest, OutputThatCannotBeWrittenFailsWithTheReason) {
  ASSERT_EQ(vtarget("init " + statePath()).status, 0);
  for (const std::string& command :
       {"show " + statePath(), "dump " + statePath(), std::string("help")}) {
    // Writes to /dev/full fail with ENOSPC on Linux. With buffered output the error may surface as
    // late as the final flush, so the tool has to check that as well before it reports success.
    const ToolRun run = vtarget(command + " >/dev/full");
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.err, "vtarget: cannot write standard output: No space left on device\n")
        << command;
  }
  // Nothing to write, nothing lost.
  EXPECT_EQ(vtarget("init " + statePath() + " >/dev/full").status, 0);
}

TEST_F(ToolTest, WritingCommandsWaitForNoSessionHoldingTheFile) {
  ASSERT_EQ(vtarget("init " + statePath()).status, 0);
  const std::string hex = file("one.hex", ":01003000428D\n:00000001FF\n");
  std::string error;
  {
    // As the port kit holds it while the virtual port is open.
    const std::unique_ptr<StateLock> session = lockState(statePath(), error);
    ASSERT_NE(session, nullptr) << error;
    const std::string busy =
        "vtarget: the virtual target " + statePath() + " is in use by another process\n";
    for (const std::string& arguments :
         {"init " + statePath(), "load " + statePath() + " " + hex}) {
      // The tool has to give up with status 1 instead of waiting; a wait would hang the test, as
      // the lock is held until the block ends.
      const ToolRun run = vtarget(arguments);
      EXPECT_EQ(run.status, 1) << arguments;
      EXPECT_EQ(run.err, busy) << arguments;
    }
    EXPECT_EQ(vtarget("show " + statePath()).status, 0);  // reading needs no lock
  }
  EXPECT_EQ(vtarget("load " + statePath() + " " + hex).status, 0);
}

}  // namespace
}  // namespace kesto::vtarget::test
