// tarnelc --log against virtual targets: one JSON object a line per board and run, with
// what the run did and found, appended to what the file held.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "kesto/kesto.h"
#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

using json = nlohmann::ordered_json;  // keeps the order of the fields

class TarnelcLog : public TarnelcTest {
 protected:
  TarnelcLog() { writeFile("small.hex", hexText(kSmallProgram)); }
};

struct LogCase {
  const char* name;
  const char* options;  // for the virtual target, beside its fast clock
  std::vector<std::string> arguments;
  int status;
  json expected;  // the fields the record must hold, with these values
};

const json kSmallImage = {{"file", ""}, {"format", "hex"}, {"bytes", 7}, {"crc32", "0xB0561242"}};
const json kNoImage = {{"format", nullptr}, {"bytes", nullptr}, {"crc32", nullptr}};
const json kQM4870 = {
    {"base", "0x378"}, {"signature", "0x01"}, {"device", "Vantrel QM4870 (Rev 1)"}};

json merged(std::initializer_list<json> parts) {
  json all = json::object();
  for (const json& part : parts) all.update(part);
  return all;
}

const LogCase kLogCases[] = {
    {"ProgramPassed",
     "",
     {"-p", "-W", "1", "@small.hex"},
     0,
     merged({kSmallImage,
             kQM4870,
             {{"action", "program"},
              {"lock_flags", 1 << KESTO_LOCK_WRITE_SIZE_SHIFT},
              {"result", "ok"},
              {"code", "0x80000000"},
              {"message", "Operation completed successfully!"},
              {"exit", 0}}})},
    {"VerifyFailed",
     "stuck=0x0081:0x01",
     {"-p", "@small.hex"},
     1,
     merged({kSmallImage,
             kQM4870,
             {{"action", "program"},
              {"result", "verify_failed"},
              {"code", "0x80000004"},
              {"message", "Verify failed!"},
              {"exit", 1}}})},
    {"NoDeviceAnswered",
     "absent",
     {"-v", "@small.hex"},
     1,
     merged({kSmallImage,
             {{"action", "verify"},
              {"base", "0x378"},
              {"signature", nullptr},
              {"device", nullptr},
              {"result", "no_device"},
              {"code", "0x80000005"},
              {"message", "Unable to obtain device information!"},
              {"exit", 1}}})},
    {"DeviceInformation",
     "",
     {"-i"},
     0,
     merged({kNoImage,
             kQM4870,
             {{"action", "info"},
              {"file", nullptr},
              {"result", "ok"},
              {"code", nullptr},
              {"exit", 0},
              {"message", "Device information successfully obtained!"}}})},
    // A refused run ends without a message: its record tells the problem instead.
    {"UnknownKindRefused",
     "signature=0x5A",
     {"-e"},
     2,
     merged({kNoImage,
             {{"action", "erase"},
              {"signature", "0x5A"},
              {"result", "refused"},
              {"code", nullptr},
              {"message",
               "Input Error!: The device's signature 5A names no known device; it was left as it "
               "is."},
              {"exit", 2}}})},
    {"EraseHasNoImage",
     "",
     {"-e"},
     0,
     merged({kNoImage, kQM4870, {{"action", "erase"}, {"file", nullptr}, {"exit", 0}}})},
    // A read's image is the file it wrote: here an erased device's 32 KiB as S-records.
    {"ReadRecordsTheFileItWrote",
     "",
     {"-r", "--format", "srec", "@out.txt"},
     0,
     merged({kQM4870,
             {{"action", "read"},
              {"format", "srec"},
              {"bytes", 0x8000},
              {"crc32", "0x1B43EABD"},
              {"exit", 0}}})},
    {"ReadOfNoDeviceWroteNothing",
     "absent",
     {"-r", "--trim", "@out.bin"},
     1,
     merged({kNoImage, {{"action", "read"}, {"result", "no_device"}, {"exit", 1}}})},
    {"InformationOfNoDevice",
     "absent",
     {"-i"},
     1,
     merged({kNoImage, {{"action", "info"}, {"result", "no_device"}, {"exit", 1}}})},
};

class TarnelcLogCase : public TarnelcLog, public ::testing::WithParamInterface<LogCase> {};

TEST_P(TarnelcLogCase, RecordsTheBoardsRun) {
  const LogCase& c = GetParam();
  deviceOptions(c.options);
  std::vector<std::string> arguments = {"-q", "--log", "@line.log"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProgramResult r = runProgram(command(arguments));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;

  const std::vector<json> lines = logRecords(path("line.log"));
  ASSERT_EQ(lines.size(), 1u);
  const json& record = lines[0];
  // Every field, in the order given, and nothing else.
  const std::vector<std::string> fields = {
      "time",    "program", "version",    "station", "host",   "port",    "cable",
      "base",    "signature", "device",   "action",  "file",   "format",  "bytes",
      "crc32",   "serial",  "lock_flags", "spi_hz", "seconds", "result", "code",
      "message", "exit"};
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, fields);
  for (const auto& [field, value] : c.expected.items()) {
    SCOPED_TRACE(field);
    // "" for the file stands for the one given.
    const json want = field == "file" && value == "" ? json(path("small.hex")) : value;
    EXPECT_EQ(record[field], want);
  }
  EXPECT_EQ(record["port"], 1);
  EXPECT_EQ(record["cable"], "lpt:1");
  EXPECT_EQ(record["serial"], nullptr);
  EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << record["time"];
  EXPECT_FALSE(record["host"].get<std::string>().empty());
  EXPECT_EQ(record["station"], record["host"]);
  EXPECT_EQ(record["program"], "tarnelc");
  EXPECT_TRUE(std::regex_match(record["version"].get<std::string>(),
                               std::regex(R"(\d+\.\d+\.\d+)")))
      << record["version"];
  EXPECT_GE(record["seconds"].get<double>(), 0.0);
  EXPECT_LT(record["seconds"].get<double>(), 60.0);
}

INSTANTIATE_TEST_SUITE_P(Runs, TarnelcLogCase, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The device run succeeded, but what it read is not kept: a read-locked device's zeros.
TEST_F(TarnelcLog, AReadWhoseDataIsNotKeptIsNamedSo) {
  vtarget::DeviceState device;
  device.lockBits = vtarget::wireBits(KESTO_LOCK_READ);
  saveDevice(device);
  const ProgramResult r = runProgram(command({"-q", "-y", "--log", "@line.log", "-r", "@out.hex"}));
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<json> lines = logRecords(path("line.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["result"], "not_written");
  EXPECT_EQ(lines[0]["code"], "0x80000000");
}

TEST_F(TarnelcLog, RecordsAreAppendedToWhatTheLogHeld) {
  writeFile("line.log", "{\"earlier\":true}\n");
  for (const char* action : {"-i", "-v"}) {
    std::vector<std::string> arguments = {"-q", "--log", "@line.log", action};
    if (std::string(action) == "-v") arguments.push_back("@small.hex");
    const ProgramResult r = runProgram(command(arguments));
    EXPECT_EQ(r.status, 1 - (std::string(action) == "-i")) << r.err;  // -v: the flash is empty
  }
  const std::vector<json> lines = logRecords(path("line.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], json({{"earlier", true}}));
  EXPECT_EQ(lines[1]["action"], "info");
  EXPECT_EQ(lines[2]["action"], "verify");
  EXPECT_EQ(lines[2]["exit"], 1);
}

// A line that a full disk cut short, or a file that ends without a line break, is
// closed before the next record: that record stays a line of its own.
TEST_F(TarnelcLog, ARecordNeverContinuesALineLeftUnfinished) {
  writeFile("line.log", "{\"time\":\"2026-12-31T0");
  const ProgramResult r = runProgram(command({"-i", "-q", "--log", "@line.log"}));
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream in(path("line.log"));
  std::string torn;
  std::string record;
  std::getline(in, torn);
  std::getline(in, record);
  EXPECT_EQ(torn, "{\"time\":\"2026-12-31T0");
  EXPECT_EQ(json::parse(record)["action"], "info");
}

TEST_F(TarnelcLog, EveryPortOfAGangGetsItsRecord) {
  setenv("KESTO_VIRTUAL_TARGET",
         (path("a.state") + ":" + path("b.state") + ":" + path("c.state")).c_str(), 1);
  deviceOptions("2:absent");
  const ProgramResult r =
      runProgram(command({"-p", "-q", "--log", "@line.log", "-l", "3,1,2", "@small.hex"}));
  EXPECT_EQ(r.status, 1) << r.err;
  std::map<int, int> exits;
  for (const json& record : logRecords(path("line.log"))) {
    exits[record["port"].get<int>()] = record["exit"].get<int>();
    EXPECT_EQ(record["crc32"], "0xB0561242");
  }
  EXPECT_EQ(exits, (std::map<int, int>{{1, 0}, {2, 1}, {3, 0}}));
}

TEST_F(TarnelcLog, ALogWithNoRoomFailsTheRunThatPassed) {
  const ProgramResult r = runProgram(command({"-i", "-q", "--log", "/dev/full"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tarnelc: --log /dev/full: cannot be written: No space left on device"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kesto::test
