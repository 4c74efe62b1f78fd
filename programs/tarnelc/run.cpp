#include "programs/tarnelc/run.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "kesto/kesto.h"
#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/ports.h"

namespace tarnelc {
namespace {

constexpr size_t kFieldColumn = 13;  // where the device information's fields start

// The progress callback carries no context: each thread's run names its sink here.
thread_local RunSink* runningSink = nullptr;

int reportProgress(const char* text, int percent) {
  return runningSink->progress(text, percent) ? 1 : 0;
}

class ProgressScope {
 public:
  explicit ProgressScope(RunSink& sink) : sink_(sink) { runningSink = &sink; }
  ~ProgressScope() {
    runningSink = nullptr;
    sink_.progressEnd();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  RunSink& sink_;
};

int actionCode(Action action) {
  switch (action) {
    case Action::kProgram:
      return KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY;
    case Action::kVerify:
      return KESTO_ACTION_VERIFY;
    default:
      return KESTO_ACTION_READ;
  }
}

using Show = std::function<void(const std::string&)>;

// A device information field after its label, each of its lines from one column on.
void showField(int labelId, const std::string& field, const Show& show) {
  const std::string label = std::string(kestoRunText(labelId)) + " ";
  const std::string indent(std::max(label.size(), kFieldColumn), ' ');
  std::string lead = label + indent.substr(label.size());
  size_t start = 0;
  for (size_t end; (end = field.find("\r\n", start)) != std::string::npos; start = end + 2) {
    show(lead + field.substr(start, end - start));
    lead = indent;
  }
  show(lead + field.substr(start));
}

void showLockStatus(const KestoDeviceInfo& info, const Show& show) {
  showField(KESTO_TEXT_LOCK_STATUS_LABEL, info.lockStatus, show);
}

// The device information query; false after saying why it failed.
bool queryDevice(int base, float clockHz, KestoDeviceInfo& info, RunSink& sink) {
  if (const char* failure = kestoQueryDeviceInfo(base, clockHz, &info)) {
    sink.problem(messageLine(KESTO_TEXT_DEVICE_ERROR_CAPTION, failure));
    return false;
  }
  return true;
}

// What a read-protected device answers to every read.
bool allZeros(const Mem8051& image) {
  return std::all_of(image.data, image.data + KESTO_FLASH_SIZE,
                     [](uint8_t b) { return b == 0x00; });
}

// Writes what was read; false after saying why not.
bool writeReadBack(const Job& job, const Mem8051& image, bool readLocked, RunSink& sink) {
  const std::string& path = job.options.hexFile;
  if (readLocked && allZeros(image)) {
    sink.problem(
        "tarnelc: the device is read-protected and answered only zeros, which are not "
        "its program; " +
        path + " was not written");
    sink.result(kestoRunText(KESTO_TEXT_ABORTED_READ_LOCKED));
    return false;
  }
  // The writer has told why when it fails.
  if (kestoWriteHexFile(&image, path.c_str()) != 0) {
    sink.result(kestoRunText(KESTO_TEXT_HEX_NOT_WRITTEN));
    return false;
  }
  sink.status("HEX-file written: " + path);
  return true;
}

}  // namespace

ExitCode runOnPort(int portNumber, const Job& job, RunSink& sink) {
  const Options& o = job.options;
  const int base = portBase(portNumber);
  if (base == 0) {
    sink.problem("tarnelc: there is no parallel port LPT" + std::to_string(portNumber));
    return kRunFailed;
  }
  char portLine[40];
  std::snprintf(portLine, sizeof portLine, "Port: LPT%d at 0x%03X", portNumber,
                static_cast<unsigned>(base));
  sink.status(portLine);

  const float clockHz = o.clockMHz * 1000000.0f;
  KestoDeviceInfo info{};
  if (!queryDevice(base, clockHz, info, sink)) {
    sink.result(kestoRunText(KESTO_TEXT_DEVICE_INFO_FAILED));
    return kRunFailed;
  }
  const bool asResult = o.action == Action::kDeviceInfo;
  const Show show = [&](const std::string& line) {
    asResult ? sink.result(line) : sink.status(line);
  };
  showField(KESTO_TEXT_DEVICE_ID_LABEL, info.deviceId, show);
  // Programming erases the lock bits: its lock status is the one shown after it.
  if (o.action != Action::kProgram) showLockStatus(info, show);
  if (o.action == Action::kDeviceInfo) {
    sink.result(kestoRunText(KESTO_TEXT_DEVICE_INFO_OBTAINED));
    return kSuccess;
  }

  const bool readLocked = (info.lockBits & KESTO_LOCK_READ) != 0;
  if (readLocked && (o.action == Action::kRead || o.action == Action::kVerify) &&
      !sink.ask(kestoRunText(KESTO_TEXT_ERROR_CAPTION),
                kestoRunText(KESTO_TEXT_READ_LOCK_QUESTION))) {
    sink.result(kestoRunText(KESTO_TEXT_ABORTED_READ_LOCKED));
    return kRunFailed;
  }

  Image readBack;
  if (o.action == Action::kRead) {
    readBack = newImage();
    if (!readBack) {
      sink.result(kestoRunText(KESTO_TEXT_NO_MEMORY));
      return kRunFailed;
    }
  }
  const bool flashTest = o.action == Action::kFlashTest;
  uint32_t result = 0;
  {
    const ProgressScope scope(sink);
    if (flashTest) {
      result = kestoQM4870PerformFlashTest(o.randomPasses, base, clockHz, KESTO_MAX_SPI_HZ,
                                           reportProgress, nullptr);
    } else {
      // Program and verify only read the file's image.
      Mem8051* image = readBack ? readBack.get() : job.image.get();
      result =
          kestoQM4870SPItransaction(image, base, clockHz, KESTO_MAX_SPI_HZ, actionCode(o.action),
                                    o.lockFlags, reportProgress, nullptr);
    }
  }
  if (result != KESTO_RESULT_SUCCESS) {
    sink.result(kestoResultMessage(result, flashTest));
    return kRunFailed;
  }
  if (readBack && !writeReadBack(job, *readBack, readLocked, sink)) return kRunFailed;
  // The lock bits the device took; a failed query says so but undoes nothing done.
  if (o.action == Action::kProgram && queryDevice(base, clockHz, info, sink)) {
    showLockStatus(info, [&](const std::string& line) { sink.status(line); });
  }
  sink.result(kestoResultMessage(result, flashTest));
  return kSuccess;
}

}  // namespace tarnelc
