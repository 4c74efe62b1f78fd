#include "kesto/run/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kesto/device/device.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/session.h"
#include "kesto/engine/step_texts.h"
#include "kesto/engine/transaction.h"
#include "kesto/image/boot_loader_patch.h"
#include "kesto/image/hex_reader.h"
#include "kesto/image/image_cut.h"
#include "kesto/image/image_digest.h"
#include "kesto/image/image_file.h"
#include "kesto/image/image_format.h"
#include "kesto/image/image_messages.h"
#include "kesto/image/image_writer.h"
#include "kesto/run/board_recorder.h"
#include "kesto/run/device_query.h"
#include "kesto/run/run_progress.h"
#include "kesto/run/run_texts.h"
#include "kesto/run/serial_file.h"
#include "kesto/run/verify_diagnosis.h"
#include "platform/byte_codec.h"
#include "platform/clock.h"
#include "platform/descriptor_io.h"
#include "platform/file_kind.h"
#include "platform/waiting.h"
#include "portkit/port_kit.h"
#include "portkit/trace_file.h"
#include "platform/host_name.h"
#include "platform/stores.h"
#include "platform/utc_time.h"
#include "standins/message_box.h"

namespace kesto::run {
namespace {

using standins::kMbIconError;

constexpr const device::Device& kDevice = device::kQM4870;

bool programsOrVerifies(int action) {
  return action == KESTO_ACTION_PROGRAM || action == KESTO_ACTION_VERIFY ||
         action == (KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY);
}

bool knownFormat(int format) {
  return format == KESTO_FORMAT_AUTO || image::formatWithId(format) != nullptr;
}

bool knownAction(int action) {
  return programsOrVerifies(action) || action == KESTO_ACTION_READ ||
         action == KESTO_ACTION_FLASH_TEST || action == KESTO_ACTION_DEVICE_INFO ||
         action == KESTO_ACTION_ERASE;
}

// The transaction's action for the run's: an erase programs an empty image.
int transactionAction(int action) {
  return action == KESTO_ACTION_ERASE ? KESTO_ACTION_PROGRAM : action;
}

// The session's steps told to the sink, as texts and the whole run's share.
class SinkObserver final : public engine::StepObserver {
 public:
  SinkObserver(RunSink& sink, RunProgress& progress, int action)
      : sink_(sink), progress_(progress), action_(action) {}
  bool step(const engine::Step& step) override {
    const std::string text = engine::stepText(step);
    const int percent = engine::stepPercent(step, action_);
    const int share = progress_.after(step, percent);
    sink_.runProgress(text.c_str(), share, progress_.elapsedSeconds(),
                      progress_.remainingSeconds());
    return sink_.progress(text.c_str(), percent);
  }

 private:
  RunSink& sink_;
  RunProgress& progress_;
  int action_;
};

float toHz(float mhz) {
  return mhz * 1000000.0f;
}

// Why the path names no file to read an image from; empty when it does. Not found as
// the dialog says it, and a folder said to be one after that.
std::string notAFile(const std::string& path) {
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) {
      return std::string(texts::kNoHexFile) + "\n" + texts::withName(image::kFolderNotImage, path);
    }
  }
  return texts::kNoHexFile;
}

// The run's image file as its texts name it.
std::string fileCalled(int format, const std::string& name) {
  return texts::fileCalled(format, name);
}

// A file that gave no image: the reader's message with where and why after it.
void refuseLoad(RunSink& sink, const image::LoadReport& report) {
  const Input input = report.failure == image::LoadFailure::kUnknownFormat ? Input::kFormat
                                                                           : Input::kFile;
  sink.problem(input, image::kImageFileCaption,
               report.detail.empty() ? report.problem : report.problem + "\n" + report.detail,
               standins::kMbOk | standins::kMbTaskModal);
  sink.finished(Outcome::kRefused, 0, "");
}

// The first address the image holds above the device's flash, if any.
std::optional<uint32_t> firstAboveFlash(const Mem8051& image) {
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    if (s->last >= kDevice.flashSize()) return std::max(s->first, kDevice.flashSize());
  }
  return std::nullopt;
}

bool allZeros(const Mem8051& image) {
  return std::all_of(image.data, image.data + kDevice.flashSize(),
                     [](uint8_t b) { return b == 0x00; });
}

void refuse(RunSink& sink, Input input, const std::string& text) {
  sink.problem(input, texts::kInputError, text, kMbIconError);
  sink.finished(Outcome::kRefused, 0, "");
}

// The file's name as the messages show it: standard input or output by those names.
std::string shownName(const Request& r, bool onStandardStream) {
  if (!onStandardStream) return r.hexFile;
  return r.action == KESTO_ACTION_READ ? image::kStandardOutputName : image::kStandardInputName;
}

// The format a read writes: the request's, else the one the file's name tells, else HEX.
int readFormatOf(const Request& r) {
  if (r.format != KESTO_FORMAT_AUTO) return r.format;
  const int named = image::formatOfName(r.hexFile.c_str());
  return named != KESTO_FORMAT_AUTO ? named : KESTO_FORMAT_HEX;
}

void refuseUnwritable(const Request& r, bool onStandardStream, RunSink& sink,
                      const std::string& why) {
  refuse(sink, Input::kFile,
         texts::withName(texts::kCannotBeWritten,
                         fileCalled(readFormatOf(r), shownName(r, onStandardStream))) +
             why + ".");
}


// The overwrite question and the file's place; false after the sink was told. Standard
// output is asked nothing, only whether it is open for writing.
bool prepareRead(const Request& r, bool onStandardStream, RunSink& sink) {
  if (onStandardStream) {
    if (platform::openForWriting(STDOUT_FILENO)) return true;
    refuseUnwritable(r, onStandardStream, sink, std::strerror(errno));
    return false;
  }
  if (const std::string why = platform::outputProblem(r.hexFile); !why.empty()) {
    refuseUnwritable(r, onStandardStream, sink, why);
    return false;
  }
  std::error_code error;
  if (std::filesystem::exists(r.hexFile, error) &&
      !sink.ask(Question::kOverwrite, texts::kInputError, texts::kOverwrite)) {
    sink.finished(Outcome::kRefused, 0, "");
    return false;
  }
  return true;
}

std::string tooLong(uint64_t number, uint32_t length) {
  return platform::formatText(texts::kSerialTooLong, static_cast<unsigned long long>(number),
                              static_cast<unsigned>(length), length == 1 ? "byte" : "bytes");
}

constexpr int kAllLockFlags = KESTO_LOCK_READ | KESTO_LOCK_WRITE_SIZE_MASK | KESTO_LOCK_BOOT_BLOCK;

bool usesFile(int action) {
  return programsOrVerifies(action) || action == KESTO_ACTION_READ;
}

// The numbers of the request that the action uses, in their ranges; false after the sink
// was told which one is not.
bool numbersFit(const Request& r, RunSink& sink) {
  char text[256];
  if (usesFile(r.action) && r.offset >= kDevice.flashSize()) {
    std::snprintf(text, sizeof text, texts::kOffsetOutsideFlash, r.offset, kDevice.flashSize() - 1);
    refuse(sink, Input::kFile, text);
    return false;
  }
  if ((r.action == KESTO_ACTION_ERASE || (r.action & KESTO_ACTION_PROGRAM) != 0) &&
      (r.lockFlags < 0 || r.lockFlags > kAllLockFlags)) {
    std::snprintf(text, sizeof text, texts::kBadLockFlags, r.lockFlags, kAllLockFlags);
    refuse(sink, Input::kNone, text);
    return false;
  }
  if (r.action == KESTO_ACTION_FLASH_TEST &&
      (r.flashTestPasses < 0 || r.flashTestPasses > KESTO_MAX_FLASH_TEST_PASSES)) {
    std::snprintf(text, sizeof text, texts::kBadPasses, KESTO_MAX_FLASH_TEST_PASSES,
                  r.flashTestPasses);
    refuse(sink, Input::kNone, text);
    return false;
  }
  return true;
}

// An offset places a binary file only: with another format it would be ignored unseen.
bool offsetFits(const Request& r, int format, const std::string& name, RunSink& sink) {
  if (r.offset == 0 || image::formatWithId(format)->takesOffset) return true;
  refuse(sink, Input::kFile, texts::withName(texts::kOffsetNotBinary, name));
  return false;
}

// The number the next board would get from the store's series (its lowest free one, else
// its next); nothing with the cause.
std::optional<uint64_t> peekSeries(store::Store& store, const std::string& series,
                                   std::string& cause) {
  const std::optional<store::SeriesState> state = store.state(series, cause);
  if (!state) return std::nullopt;
  return state->free.empty() ? state->next : state->free.front();
}

// The serial number's place and source (the store's series, else the file), before
// anything is loaded; false after the sink was told why they cannot be used.
bool checkSerial(const Request& r, store::Store* store, RunSink& sink) {
  if ((r.action & KESTO_ACTION_PROGRAM) == 0 || !programsOrVerifies(r.action)) {
    refuse(sink, Input::kNone, texts::kSerialNeedsProgramming);
    return false;
  }
  if (const std::string why = image::placeProblem(r.serial, kDevice.flashSize()); !why.empty()) {
    refuse(sink, Input::kNone, texts::withName(texts::kSerialPlace, why));
    return false;
  }
  std::string cause;
  if (store != nullptr) {
    const std::optional<uint64_t> next = peekSeries(*store, r.series, cause);
    if (!next) {
      refuse(sink, Input::kNone, texts::withName(texts::kStoreNoNumber, store->shown()) + cause + ".");
      return false;
    }
    if (!image::serialBytes(*next, r.serial)) {
      refuse(sink, Input::kNone, tooLong(*next, r.serial.length));
      return false;
    }
    return true;
  }
  platform::Waiting waiting([&] { return sink.waiting(); });
  const std::optional<uint64_t> next = peekSerialNumber(r.serialFile, cause, &waiting);
  if (waiting.stopped()) {
    sink.finished(Outcome::kFailed, KESTO_RESULT_STOPPED, texts::kStoppedWaitingForSerial);
    return false;
  }
  // The file is replaced beside itself: its folder must take a new file.
  if (next) cause = platform::replaceProblem(r.serialFile);
  if (!next || !cause.empty()) {
    refuse(sink, Input::kFile, texts::withName(texts::kSerialFile, r.serialFile) + cause + ".");
    return false;
  }
  if (!image::serialBytes(*next, r.serial)) {
    refuse(sink, Input::kFile, tooLong(*next, r.serial.length));
    return false;
  }
  return true;
}

// The CRC-32 of a file's bytes; nothing when it cannot be read.
std::optional<uint32_t> crc32OfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) return std::nullopt;
  return platform::crc32(bytes);
}

}  // namespace

bool Job::openStore(RunSink& sink) {
  Request& r = request_;
  const std::string host = platform::hostName();
  if (r.station.empty()) r.station = host;
  holder_ = {r.station, host, static_cast<long>(::getpid())};
  const std::string spool = r.spool.empty() ? platform::storePath(platform::Store::kSpool) : r.spool;
  const std::string shown = store::maskedUrl(r.store);
  std::string error;
  store_ = store::Store::open(r.store, spool, error);
  if (!store_) {
    refuse(sink, Input::kNone, texts::withName(texts::kStoreUnusable, shown) + error + ".");
    return false;
  }
  if (r.serial.format == KESTO_SERIAL_NONE) {
    // Records waiting from before go in now; while the store is away they wait longer.
    store_->replay();
    return true;
  }
  if (r.series.empty()) {
    refuse(sink, Input::kNone, texts::kStoreNeedsSeries);
    return false;
  }
  // A run that needs a number needs the store: without it the board is not touched.
  const std::optional<std::vector<store::Reclaimed>> reclaimed =
      store_->prepareSeries(r.series, r.seriesStart, error)
          ? store_->reclaim(r.series, holder_, error)
          : std::nullopt;
  if (!reclaimed) {
    refuse(sink, Input::kNone, texts::withName(texts::kStoreUnusable, shown) + error + ".");
    return false;
  }
  for (const store::Reclaimed& number : *reclaimed) {
    const auto value = static_cast<unsigned long long>(number.number);
    sink.storeNote(number.used ? platform::formatText(texts::kStoreReclaimedUsed, value)
                               : platform::formatText(texts::kStoreReclaimedFree, value));
  }
  return true;
}

void ImageRelease::operator()(Mem8051* image) const {
  Mem8051Destroy(image);
  std::free(image);
}

ImagePtr newImage() {
  ImagePtr image(static_cast<Mem8051*>(std::malloc(sizeof(Mem8051))));
  if (!image) return nullptr;
  if (Mem8051Init(image.get(), kDevice.pageShift) == nullptr) {
    std::free(image.release());
    return nullptr;
  }
  return image;
}

bool Job::onStandardStream() const {
  return request_.standardStreams && request_.hexFile == "-";
}

std::unique_ptr<Job> Job::prepare(const Request& request, RunSink& sink) {
  std::unique_ptr<Job> job(new Job(request));
  const Request& r = job->request_;
  if (!knownAction(r.action)) {
    refuse(sink, Input::kNone, texts::kNoAction);
    return nullptr;
  }
  if (std::string why; !engine::parseCable(r.cable, job->cable_, why)) {
    refuse(sink, Input::kNone, why);
    return nullptr;
  }
  const bool portNamed = r.cable.find(':') != std::string::npos;
  if (job->cable_.kind == &engine::defaultCable() && !portNamed) job->cable_.port = r.portNumber;
  if (!(r.clockMHz >= kDevice.minClockMHz && r.clockMHz <= kDevice.maxClockMHz)) {
    refuse(sink, Input::kClock, texts::kBadClock);
    return nullptr;
  }
  if (!numbersFit(r, sink)) return nullptr;
  // A trace that cannot be written is refused before the device: the file is made now.
  if (!r.traceFile.empty()) {
    std::string why;
    if (!portkit::TraceFile::open(r.traceFile, 0, why)) {
      refuse(sink, Input::kNone, why);
      return nullptr;
    }
    job->traceStartNs_ = platform::monotonicNs();
  }
  if (!r.store.empty() && !job->openStore(sink)) return nullptr;
  if (r.serial.format != KESTO_SERIAL_NONE && !checkSerial(r, job->store(), sink)) return nullptr;
  if (usesFile(r.action) && !knownFormat(r.format)) {
    refuse(sink, Input::kFile, texts::kUnknownFormat);
    return nullptr;
  }
  const bool onStream = job->onStandardStream();
  const std::string name = shownName(r, onStream);
  if (r.action == KESTO_ACTION_READ) {
    job->format_ = readFormatOf(r);
    if (!offsetFits(r, job->format_, name, sink)) return nullptr;
    const int named = image::formatOfName(r.hexFile.c_str());
    if (!onStream && named != KESTO_FORMAT_AUTO && named != job->format_) {
      char text[512];
      std::snprintf(text, sizeof text, texts::kWrittenAgainstName,
                    fileCalled(named, name).c_str(), image::formatWithId(job->format_)->title);
      sink.warning(text);
    }
    return prepareRead(r, onStream, sink) ? std::move(job) : nullptr;
  }
  if (r.action == KESTO_ACTION_ERASE) {
    job->image_ = newImage();
    if (!job->image_) {
      sink.status(texts::kNoMemory);
      sink.finished(Outcome::kFailed, 0, texts::kNoMemory);
      return nullptr;
    }
    return job;
  }
  if (!programsOrVerifies(r.action)) return job;

  if (const std::string why = onStream ? std::string() : notAFile(r.hexFile); !why.empty()) {
    refuse(sink, Input::kFile, why);
    return nullptr;
  }
  image::LoadReport loaded;
  platform::Waiting waiting([&] { return sink.waiting(); });
  if (onStream) {
    job->image_.reset(image::loadImageInput(STDIN_FILENO, name.c_str(), r.format, r.offset,
                                            kDevice.pageShift, loaded, &waiting));
  } else {
    job->image_.reset(image::loadImageFile(r.hexFile.c_str(), r.format, r.offset,
                                           kDevice.pageShift, loaded));
  }
  job->format_ = loaded.format;
  // A wait for standard input that was ended: nothing to refuse, the run was stopped.
  if (loaded.failure == image::LoadFailure::kStopped) {
    sink.finished(Outcome::kFailed, KESTO_RESULT_STOPPED, texts::kStoppedWaitingForInput);
    return nullptr;
  }
  if (!job->image_) {
    refuseLoad(sink, loaded);
    return nullptr;
  }
  if (!onStream && job->store_) job->fileCrc32_ = crc32OfFile(r.hexFile);
  if (!loaded.warning.empty()) sink.warning(loaded.warning);
  if (loaded.skipped.characters > 0) {
    sink.skippedText(loaded.skipped.characters, loaded.skipped.line);
  }
  const std::string file = fileCalled(job->format_, name);
  if (!offsetFits(r, job->format_, name, sink)) return nullptr;
  if (job->image_->spans.next == nullptr) {
    // Nothing to program or verify: refused unattended, else the user decides.
    if (r.refuseEmptyFile) {
      refuse(sink, Input::kFile, texts::withName(texts::kEmptyImageFile, file));
      return nullptr;
    }
    if (!sink.ask(Question::kEmptyFile, texts::kInputError,
                  texts::withName(texts::kEmptyImageFileQuestion, file))) {
      sink.finished(Outcome::kRefused, 0, "");
      return nullptr;
    }
  }
  // The transaction leaves what lies above the flash alone; it would be lost unseen.
  if (const std::optional<uint32_t> above = firstAboveFlash(*job->image_)) {
    char text[512];
    std::snprintf(text, sizeof text, texts::kAboveFlash, file.c_str(), *above,
                  kDevice.flashSize() - 1);
    refuse(sink, Input::kFile, text);
    return nullptr;
  }
  if (!image::PatchBootLoaderClock(job->image_.get(), r.clockMHz)) {
    sink.status(texts::kNoMemory);
    sink.finished(Outcome::kFailed, 0, texts::kNoMemory);
    return nullptr;
  }
  if (r.serial.format != KESTO_SERIAL_NONE && !r.serialOverData &&
      image::holdsDataAt(*job->image_, r.serial)) {
    char text[512];
    std::snprintf(text, sizeof text, texts::kSerialOverData, file.c_str(), r.serial.address,
                  r.serial.address + r.serial.length - 1);
    refuse(sink, Input::kFile, text);
    return nullptr;
  }
  return job;
}

DeviceReport deviceReport(int portNumber, int base, uint32_t signature, uint32_t lockBits) {
  DeviceReport report;
  report.portNumber = portNumber;
  report.portBase = base;
  report.signature = signature;
  report.knownKind = device::isKnownKind(static_cast<uint8_t>(signature));
  char name[256];
  device::formatDeviceName(static_cast<uint8_t>(signature), name, sizeof name);
  report.name = name;
  report.deviceId = texts::deviceIdText(signature, report.name);
  report.lockBits = lockBits;
  report.lockStatus = texts::lockStatusLines(lockBits);
  return report;
}

namespace {

// The query's transactions on a link, the report or the failure told to the sink.
QueryResult queryOn(engine::Link& link, int portNumber, int base, float clockMHz, RunSink& sink,
                    DeviceReport* found, uint32_t* failedWith, engine::Silence* silence,
                    QueryForm form = QueryForm::kTwoTransactions) {
  sink.queryBegins();
  const DeviceInfo info = queryDevice(link, toHz(clockMHz), form);
  if (silence != nullptr) *silence = info.silence;
  if (info.failure != nullptr) {
    if (failedWith != nullptr) *failedWith = info.failedWith;
    // The lock read comes first: what it gave is shown before the signature read failed.
    if (info.lockRead) sink.lockStatus(texts::lockStatusLines(info.lockBits));
    sink.problem(Input::kNone, texts::kDeviceError, info.failure, kMbIconError);
    sink.queryEnds();
    sink.status(texts::kDeviceInfoFailed);
    return QueryResult::kFailed;
  }
  const DeviceReport report = deviceReport(portNumber, base, info.signature, info.lockBits);
  sink.device(report);
  sink.status(texts::kDeviceInfoObtained);
  sink.queryEnds();
  if (found != nullptr) *found = report;
  return info.readLocked() ? QueryResult::kReadLocked : QueryResult::kUnlocked;
}

void noPort(RunSink& sink, int portNumber) {
  sink.problem(Input::kNone, texts::kDeviceError,
               platform::formatText(texts::kNoSuchPort, portNumber), kMbIconError);
  sink.status(texts::kDeviceInfoFailed);
}

}  // namespace

QueryResult queryDevice(int portNumber, float clockMHz, RunSink& sink, DeviceReport* found,
                        uint32_t* failedWith, engine::Silence* silence) {
  const int base = portkit::claimedPortBase(portNumber);
  if (base == 0) {
    noPort(sink, portNumber);
    return QueryResult::kFailed;
  }
  const std::unique_ptr<engine::Link> link = engine::parallelPortLink(base);
  return queryOn(*link, portNumber, base, clockMHz, sink, found, failedWith, silence);
}

PortRun::PortRun(const Job& job, RunSink& sink, const engine::CableChoice& cable)
    : job_(job),
      sink_(sink),
      cable_(cable),
      portNumber_(cable.kind == &engine::defaultCable() ? cable.port : 0) {}

PortRun::PortRun(const Job& job, RunSink& sink, int portNumber)
    : PortRun(job, sink, [&] {
        engine::CableChoice cable = job.cable();
        cable.port = portNumber;
        return cable;
      }()) {}

bool PortRun::onPort() const {
  return portNumber_ != 0;
}

engine::Link* PortRun::link() {
  if (link_ || linkRefused_) return link_.get();
  const int base = onPort() ? portkit::claimedPortBase(portNumber_) : 0;
  if (onPort() && base == 0) {
    noPort(sink_, portNumber_);
    linkRefused_ = true;
    return nullptr;
  }
  // Each board's link appends to the trace on its own, its lines timed from the job's start.
  std::string why;
  std::unique_ptr<portkit::TraceFile> trace;
  const std::string& tracePath = job_.request().traceFile;
  if (!tracePath.empty()) trace = portkit::TraceFile::open(tracePath, job_.traceStartNs(), why);
  if (tracePath.empty() || trace) {
    link_ = onPort() ? engine::parallelPortLink(base, std::move(trace))
                     : cable_.kind->open(cable_, std::move(trace), why);
  }
  linkRefused_ = !link_;
  if (!link_) {
    sink_.problem(Input::kNone, texts::kDeviceError, why, kMbIconError);
    sink_.status(texts::kDeviceInfoFailed);
  }
  return link_.get();
}

QueryResult PortRun::query(DeviceReport* found, uint32_t* failedWith, QueryForm form) {
  engine::Link* board = link();
  if (board == nullptr) return QueryResult::kFailed;
  return queryOn(*board, portNumber_, onPort() ? portkit::claimedPortBase(portNumber_) : 0,
                 job_.request().clockMHz, sink_, found, failedWith, &silence_, form);
}

std::optional<Outcome> PortRun::check(const DeviceReport* found) {
  const Request& r = job_.request();
  // Another cable's board is told as port 0 once its link is had.
  const int base = onPort() ? portkit::claimedPortBase(portNumber_) : 0;
  if (base != 0) {
    sink_.port(portNumber_, base);
  } else if (!onPort() && link() != nullptr) {
    sink_.port(0, 0);
  }
  DeviceReport report;
  uint32_t failedWith = 0;
  QueryResult query = QueryResult::kFailed;
  if (found != nullptr && (base != 0 || link() != nullptr)) {
    report = deviceReport(portNumber_, base, found->signature, found->lockBits);
    sink_.device(report);
    sink_.status(texts::kDeviceInfoObtained);
    query = (report.lockBits & 1u) != 0 ? QueryResult::kReadLocked : QueryResult::kUnlocked;
  } else {
    query = this->query(&report, &failedWith,
                        r.queryAtOnce ? QueryForm::kOneTransaction : QueryForm::kTwoTransactions);
  }
  if (query == QueryResult::kFailed) {
    if (r.diagnose && link_) tellSilence();
    sink_.finished(Outcome::kFailed, failedWith, texts::kDeviceInfoFailed);
    return Outcome::kFailed;
  }
  if (r.action == KESTO_ACTION_DEVICE_INFO) {
    sink_.finished(Outcome::kSucceeded, 0, texts::kDeviceInfoObtained);
    return Outcome::kSucceeded;
  }
  if (r.knownDeviceOnly && !report.knownKind) {
    refuse(sink_, Input::kDevice,
           platform::formatText(texts::kUnknownDevice, static_cast<unsigned>(report.signature)));
    return Outcome::kRefused;
  }
  readLocked_ = query == QueryResult::kReadLocked;
  if (readLocked_ && (r.action == KESTO_ACTION_READ || r.action == KESTO_ACTION_VERIFY) &&
      !sink_.ask(Question::kReadLocked, texts::kError, texts::kReadLocked)) {
    sink_.status(texts::kReadLockRefused);
    sink_.position(100);
    sink_.finished(Outcome::kFailed, 0, texts::kReadLockRefused);
    return Outcome::kFailed;
  }
  return std::nullopt;
}

std::optional<Outcome> PortRun::numberImage(ImagePtr& image, uint64_t& number) {
  const Request& r = job_.request();
  std::string cause;
  store::Store* store = job_.store();
  platform::Waiting waiting([&] { return sink_.waiting(); });
  const std::optional<uint64_t> taken = store != nullptr
                                            ? store->take(r.series, job_.holder(), cause)
                                            : takeSerialNumber(r.serialFile, cause, &waiting);
  if (waiting.stopped()) {
    sink_.finished(Outcome::kFailed, KESTO_RESULT_STOPPED, texts::kStoppedWaitingForSerial);
    return Outcome::kFailed;
  }
  if (!taken) {
    refuse(sink_, store != nullptr ? Input::kNone : Input::kFile,
           store != nullptr
               ? texts::withName(texts::kStoreNoNumber, store->shown()) + cause + "."
               : texts::withName(texts::kSerialFile, r.serialFile) + cause + ".");
    return Outcome::kRefused;
  }
  number = *taken;
  const std::optional<std::vector<uint8_t>> bytes = image::serialBytes(number, r.serial);
  std::optional<Outcome> ended;
  if (!bytes) {
    refuse(sink_, Input::kFile, tooLong(number, r.serial.length));
    ended = Outcome::kRefused;
  } else if (!(image = newImage()) || !image::copyImage(*job_.image(), *image) ||
             kestoWriteTo8051Mem(image.get(), bytes->data(),
                                 static_cast<uint16_t>(r.serial.address),
                                 static_cast<int32_t>(bytes->size())) == nullptr) {
    sink_.status(texts::kNoMemory);
    sink_.finished(Outcome::kFailed, 0, texts::kNoMemory);
    ended = Outcome::kFailed;
  }
  if (ended) giveBack(number);
  return ended;
}

void PortRun::giveBack(uint64_t number) {
  // The store takes a number back with its board's record.
  if (job_.store() != nullptr) return;
  const Request& r = job_.request();
  std::string cause;
  if (giveBackSerialNumber(r.serialFile, number, cause)) return;
  sink_.problem(
      Input::kFile, texts::kError,
      platform::formatText(texts::kSerialNotReturned, static_cast<unsigned long long>(number),
                           r.serialFile.c_str()) +
          cause + ".",
      kMbIconError);
}

Outcome PortRun::execute() {
  const Request& r = job_.request();
  const bool flashTest = r.action == KESTO_ACTION_FLASH_TEST;
  const float clockHz = toHz(r.clockMHz);
  ImagePtr readBack;
  if (r.action == KESTO_ACTION_READ && !(readBack = newImage())) {
    sink_.status(texts::kNoMemory);
    sink_.finished(Outcome::kFailed, 0, texts::kNoMemory);
    return Outcome::kFailed;
  }
  ImagePtr numbered;
  std::optional<uint64_t> serial;
  if (r.serial.format != KESTO_SERIAL_NONE) {
    uint64_t number = 0;
    if (const std::optional<Outcome> ended = numberImage(numbered, number)) return *ended;
    serial = number;
    sink_.serial(number);
  }
  // Program and verify only read the job's image, or the board's numbered copy.
  Mem8051* image = readBack   ? readBack.get()
                   : numbered ? numbered.get()
                              : const_cast<Mem8051*>(job_.image());
  // What this board gets: the file's image, or its own copy with its serial number.
  if (programsOrVerifies(r.action)) {
    const image::ImageDigest digest = image::digestOf(*image);
    sink_.boardImage(digest.bytes, digest.crc32, job_.format());
  }
  uint32_t code = KESTO_RESULT_PORT_BUSY;
  const int action = transactionAction(r.action);
  RunProgress progress(action, readBack ? nullptr : image, r.lockFlags, r.maxSpiHz);
  if (engine::Link* board = link()) {
    engine::Session session(*board);
    SinkObserver observer(sink_, progress,
                          flashTest ? KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY : action);
    session.observe(&observer);
    if (session.claimed() && flashTest) {
      code = engine::runFlashTest(session, r.flashTestPasses, clockHz, r.maxSpiHz, nullptr);
    } else if (session.claimed()) {
      code = engine::runTransaction(session,
                                    {image, clockHz, r.maxSpiHz, action, r.lockFlags, nullptr});
    }
    if (session.claimed()) sink_.spiClock(board->effectiveSpiHz());
  }
  Outcome outcome = code == KESTO_RESULT_SUCCESS ? Outcome::kSucceeded : Outcome::kFailed;
  std::string message = texts::resultMessage(code, flashTest);
  // A read-protected device answers zeros whatever it holds: an image of zeros that
  // matches them proves nothing of the device's program.
  if (outcome == Outcome::kSucceeded && readLocked_ && r.action == KESTO_ACTION_VERIFY) {
    sink_.problem(Input::kNone, texts::kError, texts::kReadLockedVerify, kMbIconError);
    outcome = Outcome::kFailed;
    message = texts::kReadLockRefused;
  }
  if (outcome == Outcome::kSucceeded && readBack) {
    // The data read is the point of a read: a file not written fails the run.
    if (readLocked_ && allZeros(*readBack)) {
      sink_.problem(Input::kNone, texts::kError,
                    texts::withName(texts::kReadLockedZeros,
                                    fileCalled(job_.format(), shownName(r, job_.onStandardStream()))),
                    kMbIconError);
      outcome = Outcome::kFailed;
      message = texts::kReadLockRefused;
    } else if (!writeReadBack(*readBack)) {
      outcome = Outcome::kFailed;
      message = texts::withName(texts::kImageNotWritten,
                                image::formatWithId(job_.format())->noun);
    }
  }
  if (code == KESTO_RESULT_VERIFY_FAILED && r.diagnose && !readBack && image != nullptr) {
    diagnose(*image, clockHz);
  }
  // A board that failed keeps no number: the next one gets it.
  if (serial && outcome != Outcome::kSucceeded) giveBack(*serial);
  if (outcome == Outcome::kSucceeded) {
    sink_.runProgress(message.c_str(), progress.finished(), progress.elapsedSeconds(), 0.0);
  }
  sink_.ended(outcome, code, message);
  query(nullptr, nullptr, QueryForm::kTwoTransactions);
  sink_.status(message);
  sink_.position(0);
  sink_.finished(outcome, code, message);
  return outcome;
}

bool PortRun::writeReadBack(Mem8051& readBack) {
  const Request& r = job_.request();
  const int format = job_.format();
  // A binary file starts at the offset; the other formats say where each byte goes.
  const uint32_t from = image::formatWithId(format)->takesOffset ? r.offset : 0;
  image::dropBelow(readBack, from);
  if (r.trim) image::trimErased(readBack);
  const std::optional<image::WriteFailure> failed =
      job_.onStandardStream()
          ? image::writeImageTo(STDOUT_FILENO, image::kStandardOutputName, readBack, format, from)
          : image::writeImageFile(readBack, r.hexFile.c_str(), format, from);
  if (failed) {
    // The writer's words, with where and why on the last line, as a reading problem.
    sink_.problem(Input::kNone, image::kImageFileCaption,
                  failed->detail.empty() ? failed->text : failed->text + "\n" + failed->detail,
                  standins::kMbOk | standins::kMbTaskModal);
    return false;
  }
  const image::ImageDigest digest = image::digestOf(readBack);
  sink_.imageWritten(digest.bytes, digest.crc32, format);
  return true;
}

void PortRun::tellSilence() {
  static constexpr struct {
    engine::Silence silence;
    const char* text;
  } kTexts[] = {{engine::Silence::kNoEcho, texts::kNoEchoAtAll},
                {engine::Silence::kOutOfStep, texts::kEchoOutOfStep},
                {engine::Silence::kGarbled, texts::kNoEchoInNoise}};
  for (const auto& entry : kTexts) {
    if (entry.silence == silence_) sink_.diagnosis(entry.text);
  }
}

void PortRun::diagnose(const Mem8051& image, float clockHz) {
  const Request& r = job_.request();
  ImagePtr readBack = newImage();
  if (!readBack) return;
  const engine::TransactionRequest read{const_cast<Mem8051*>(&image),  // only read
                                        clockHz,
                                        r.maxSpiHz,
                                        KESTO_ACTION_VERIFY,
                                        0,
                                        nullptr};
  engine::Link* board = link();
  if (board == nullptr) return;
  engine::Session session(*board);
  const uint32_t code = session.claimed() ? engine::readSpansBack(session, read, readBack.get())
                                          : KESTO_RESULT_PORT_BUSY;
  if (code != KESTO_RESULT_SUCCESS) {
    sink_.diagnosis(std::string(texts::kSpansNotReadBack) +
                    texts::resultMessage(code, false));
    return;
  }
  sink_.diagnosis(diagnosisText(diagnoseVerify(image, *readBack)));
}

namespace {

Outcome runBoard(const Job& job, RunSink& sink, const engine::CableChoice& cable,
                 const DeviceReport* found) {
  PortRun run(job, sink, cable);
  if (const std::optional<Outcome> ended = run.check(found)) return *ended;
  return run.execute();
}

}  // namespace

Outcome runOnPort(const Job& job, RunSink& sink, int portNumber) {
  engine::CableChoice cable = job.cable();
  cable.port = portNumber;
  return runOnCable(job, sink, cable);
}

Outcome runOnCable(const Job& job, RunSink& sink, const engine::CableChoice& cable,
                   const DeviceReport* found) {
  store::Store* store = job.store();
  if (store == nullptr) return runBoard(job, sink, cable, found);
  BoardRecorder recorder(sink);
  const std::string time = platform::utcNow();
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = runBoard(job, recorder, cable, found);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::string error;
  const store::BoardRecord record = recorder.record(job, cable, time, seconds.count());
  switch (store->record(record, error)) {
    case store::RecordFate::kWritten:
      break;
    case store::RecordFate::kSpooled:
      sink.storeNote(texts::withName(texts::kStoreSpooled, store->shown()) + error +
                     "): the board's record waits in " + store->spool().path() + ", " +
                     std::to_string(store->pending()) + " pending.");
      break;
    case store::RecordFate::kLost:
      sink.problem(Input::kNone, texts::kError,
                   texts::withName(texts::kStoreLost, store->shown()) + error + ".", kMbIconError);
      // Nothing is called good that has no record.
      if (outcome == Outcome::kSucceeded) outcome = Outcome::kFailed;
      break;
  }
  return outcome;
}

}  // namespace kesto::run
