// The run's C interface: a caller's sink of callbacks behind the run's sink.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "kesto/image/image_digest.h"
#include "kesto/kesto.h"
#include "kesto/run/run.h"
#include "kesto/run/run_texts.h"
#include "platform/kesto_assert.h"
#include "standins/message_box.h"

using namespace kesto;

struct KestoPreparedRun {
  std::unique_ptr<run::Job> job;
};

namespace {

// A caller's record of a size it tells, read into the version this library knows:
// fields it did not have are zero.
template <typename Record>
Record received(const Record* given) {
  Record record;
  std::memset(&record, 0, sizeof record);
  KESTO_ASSERT(given != nullptr);
  std::memcpy(&record, given, std::min<size_t>(given->size, sizeof record));
  return record;
}

class CallbackSink : public run::RunSink {
 public:
  explicit CallbackSink(const KestoRunSink* sink) : s_(received(sink)) {}

  void status(const std::string& text) override {
    if (s_.status != nullptr) s_.status(s_.context, text.c_str());
  }
  void position(int) override {}
  bool progress(const char* text, int percent) override {
    return s_.progress == nullptr || s_.progress(s_.context, text, percent) != 0;
  }
  void runProgress(const char* text, int percent, double elapsed, double remaining) override {
    if (s_.runProgress != nullptr) s_.runProgress(s_.context, text, percent, elapsed, remaining);
  }
  void diagnosis(const std::string& text) override {
    if (s_.diagnosis != nullptr) s_.diagnosis(s_.context, text.c_str());
  }
  void imageWritten(uint32_t bytes, uint32_t crc32, int format) override {
    tellImage(s_.imageWritten, bytes, crc32, format);
  }
  void boardImage(uint32_t bytes, uint32_t crc32, int format) override {
    tellImage(s_.boardImage, bytes, crc32, format);
  }
  void warning(const std::string& text) override {
    if (s_.warning != nullptr) s_.warning(s_.context, text.c_str());
  }
  void spiClock(uint32_t hz) override {
    if (s_.spiClock != nullptr) s_.spiClock(s_.context, hz);
  }
  bool waiting() override { return s_.waiting == nullptr || s_.waiting(s_.context) != 0; }
  bool ask(run::Question question, const std::string& caption, const std::string& text) override {
    return s_.ask != nullptr &&
           s_.ask(s_.context, static_cast<int>(question), caption.c_str(), text.c_str()) != 0;
  }
  void problem(run::Input input, const std::string& caption, const std::string& text,
               unsigned style) override {
    if (s_.problem == nullptr) {
      standins::messageBox(text, caption, style);
      return;
    }
    s_.problem(s_.context, static_cast<int>(input), caption.c_str(), text.c_str());
  }
  void port(int number, int base) override {
    if (s_.port != nullptr) s_.port(s_.context, number, base);
  }
  void device(const run::DeviceReport& report) override {
    if (s_.device == nullptr) return;
    KestoDeviceReport out{};
    out.size = sizeof out;
    out.portNumber = report.portNumber;
    out.portBase = report.portBase;
    out.signature = report.signature;
    out.knownKind = report.knownKind ? 1 : 0;
    out.name = report.name.c_str();
    out.deviceId = report.deviceId.c_str();
    out.lockBits = report.lockBits;
    out.lockStatus[0] = report.lockStatus[0].c_str();
    out.lockStatus[1] = report.lockStatus[1].c_str();
    s_.device(s_.context, &out);
  }
  void serial(uint64_t number) override {
    if (s_.serial != nullptr) s_.serial(s_.context, number);
  }
  void skippedText(long characters, long line) override {
    if (s_.skippedText != nullptr) s_.skippedText(s_.context, characters, line);
  }
  void storeNote(const std::string& text) override {
    if (s_.storeNote != nullptr) s_.storeNote(s_.context, text.c_str());
  }
  void finished(run::Outcome outcome, uint32_t code, const std::string& message) override {
    ended_ = outcome;
    if (s_.finished != nullptr) {
      s_.finished(s_.context, static_cast<int>(outcome), code, message.c_str());
    }
  }
  // How the run ended, once it has.
  std::optional<run::Outcome> ended() const { return ended_; }

 private:
  void tellImage(void (*tell)(void*, const KestoImageFacts*), uint32_t bytes, uint32_t crc32,
                 int format) {
    if (tell == nullptr) return;
    KestoImageFacts facts{};
    facts.size = sizeof facts;
    facts.bytes = bytes;
    facts.crc32 = crc32;
    facts.format = format;
    tell(s_.context, &facts);
  }

  KestoRunSink s_;
  std::optional<run::Outcome> ended_;
};

run::Request requestOf(const KestoRunRequest* given) {
  const KestoRunRequest r = received(given);
  run::Request request;
  request.action = r.action;
  request.hexFile = r.hexFile != nullptr ? r.hexFile : "";
  request.portNumber = r.portNumber;
  request.clockMHz = r.clockMHz;
  request.lockFlags = r.lockFlags;
  request.flashTestPasses = r.flashTestPasses;
  if (r.maxSpiHz != 0) request.maxSpiHz = r.maxSpiHz;
  request.refuseEmptyFile = (r.flags & KESTO_RUN_REFUSE_EMPTY_FILE) != 0;
  request.knownDeviceOnly = (r.flags & KESTO_RUN_KNOWN_DEVICE_ONLY) != 0;
  request.diagnose = (r.flags & KESTO_RUN_DIAGNOSE) != 0;
  request.queryAtOnce = (r.flags & KESTO_RUN_QUERY_AT_ONCE) != 0;
  request.trim = (r.flags & KESTO_RUN_TRIM) != 0;
  request.standardStreams = (r.flags & KESTO_RUN_STANDARD_STREAMS) != 0;
  request.format = r.format;
  request.offset = r.offset;
  request.serial = {r.serialFormat, r.serialAddress, r.serialLength};
  request.serialFile = r.serialFile != nullptr ? r.serialFile : "";
  request.serialOverData = (r.flags & KESTO_RUN_SERIAL_OVER_DATA) != 0;
  request.store = r.store != nullptr ? r.store : "";
  request.series = r.series != nullptr ? r.series : "";
  if (r.seriesStartGiven != 0) request.seriesStart = r.seriesStart;
  request.station = r.station != nullptr ? r.station : "";
  request.spool = r.spool != nullptr ? r.spool : "";
  request.cable = r.cable != nullptr ? r.cable : "";
  request.traceFile = r.traceFile != nullptr ? r.traceFile : "";
  return request;
}

}  // namespace

extern "C" {

KESTO_API KestoPreparedRun* kestoPrepareRun(const KestoRunRequest* request,
                                            const KestoRunSink* sink, int* outcome) {
  KESTO_ASSERT(outcome != nullptr);
  CallbackSink callbacks(sink);
  *outcome = KESTO_RUN_REFUSED;
  try {
    std::unique_ptr<run::Job> job = run::Job::prepare(requestOf(request), callbacks);
    if (!job) {
      // Refused, unless it failed (stopped, out of memory) before the device.
      *outcome = static_cast<int>(callbacks.ended().value_or(run::Outcome::kRefused));
      return nullptr;
    }
    *outcome = KESTO_RUN_SUCCEEDED;
    return new KestoPreparedRun{std::move(job)};
  } catch (const std::bad_alloc&) {
    *outcome = KESTO_RUN_FAILED;
    return nullptr;
  }
}

KESTO_API int kestoRunOnPort(const KestoPreparedRun* prepared, int portNumber,
                             const KestoRunSink* sink) {
  KESTO_ASSERT(prepared != nullptr);
  CallbackSink callbacks(sink);
  try {
    return static_cast<int>(run::runOnPort(*prepared->job, callbacks, portNumber));
  } catch (const std::bad_alloc&) {
    return KESTO_RUN_FAILED;
  }
}

KESTO_API int kestoRunOnBoard(const KestoPreparedRun* prepared, const KestoBoardRun* board,
                              const KestoRunSink* sink) {
  KESTO_ASSERT(prepared != nullptr);
  const KestoBoardRun given = received(board);
  CallbackSink callbacks(sink);
  try {
    engine::CableChoice choice;
    std::string why;
    if (!engine::parseCable(given.cable != nullptr ? given.cable : "", choice, why)) {
      callbacks.problem(run::Input::kNone, run::texts::kInputError, why, standins::kMbIconError);
      callbacks.finished(run::Outcome::kRefused, 0, "");
      return KESTO_RUN_REFUSED;
    }
    std::optional<run::DeviceReport> found;
    if (given.found != nullptr &&
        given.found->size >= offsetof(KestoDeviceReport, lockBits) + sizeof given.found->lockBits) {
      const KestoDeviceReport report = received(given.found);
      found = run::deviceReport(0, 0, report.signature, report.lockBits);
    }
    return static_cast<int>(
        run::runOnCable(*prepared->job, callbacks, choice, found ? &*found : nullptr));
  } catch (const std::bad_alloc&) {
    return KESTO_RUN_FAILED;
  }
}

KESTO_API int kestoRunOnCable(const KestoPreparedRun* prepared, const char* cable,
                              const KestoRunSink* sink) {
  KestoBoardRun board{};
  board.size = sizeof board;
  board.cable = cable;
  return kestoRunOnBoard(prepared, &board, sink);
}

KESTO_API void kestoReleaseRun(KestoPreparedRun* prepared) {
  delete prepared;
}

KESTO_API int kestoPreparedImage(const KestoPreparedRun* prepared, KestoImageFacts* facts) {
  KESTO_ASSERT(prepared != nullptr && facts != nullptr && facts->size >= sizeof facts->size);
  const run::Job& job = *prepared->job;
  if (job.image() == nullptr || job.request().action == KESTO_ACTION_ERASE) return 0;
  const image::ImageDigest digest = image::digestOf(*job.image());
  KestoImageFacts found{};
  found.size = facts->size;
  found.bytes = digest.bytes;
  found.crc32 = digest.crc32;
  found.format = job.format();
  // A caller's record of an older, smaller version gets the fields it has.
  std::memcpy(facts, &found, std::min<size_t>(facts->size, sizeof found));
  return 1;
}

KESTO_API int kestoRun(const KestoRunRequest* request, const KestoRunSink* sink) {
  int outcome = KESTO_RUN_REFUSED;
  KestoPreparedRun* prepared = kestoPrepareRun(request, sink, &outcome);
  if (prepared == nullptr) return outcome;
  // The port the request's cable text names, else its portNumber.
  outcome = kestoRunOnPort(prepared, prepared->job->cable().port, sink);
  kestoReleaseRun(prepared);
  return outcome;
}

}  // extern "C"
