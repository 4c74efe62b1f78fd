#include "kesto/run/board_recorder.h"

#include "kesto/image/image_digest.h"
#include "kesto/image/serial_number.h"
#include "kesto/run/run.h"

namespace kesto::run {
namespace {

constexpr struct {
  int action;
  const char* name;
} kActionNames[] = {
    {KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, "program"},
    {KESTO_ACTION_PROGRAM, "program"},
    {KESTO_ACTION_VERIFY, "verify"},
    {KESTO_ACTION_READ, "read"},
    {KESTO_ACTION_ERASE, "erase"},
    {KESTO_ACTION_FLASH_TEST, "test"},
    {KESTO_ACTION_DEVICE_INFO, "info"},
};

constexpr const char* kOutcomes[] = {store::kPassed, store::kFailed, store::kRefused};

}  // namespace

void BoardRecorder::diagnosis(const std::string& text) {
  // Its differences follow one a line: "0x0040: expected 0x12, read 0x13".
  const size_t first = text.find("\n0x");
  if (first != std::string::npos && !firstDifference_) {
    firstDifference_ = text.substr(first + 1, text.find('\n', first + 1) - first - 1);
  }
  sink_.diagnosis(text);
}

void BoardRecorder::imageWritten(uint32_t bytes, uint32_t crc32, int format) {
  written_ = {bytes, crc32};
  sink_.imageWritten(bytes, crc32, format);
}

void BoardRecorder::problem(Input input, const std::string& caption, const std::string& text,
                            unsigned style) {
  if (problem_.empty()) problem_ = text;
  sink_.problem(input, caption, text, style);
}

void BoardRecorder::device(const DeviceReport& report) {
  if (!signature_) signature_ = report.signature;
  sink_.device(report);
}

void BoardRecorder::serial(uint64_t number) {
  serial_ = number;
  sink_.serial(number);
}

void BoardRecorder::finished(Outcome outcome, uint32_t code, const std::string& message) {
  outcome_ = outcome;
  message_ = message;
  sink_.finished(outcome, code, message);
}

store::BoardRecord BoardRecorder::record(const Job& job, const engine::CableChoice& cable,
                                         const std::string& time, double seconds) const {
  const Request& r = job.request();
  store::BoardRecord record;
  record.id = store::newRecordId(r.station);
  record.time = time;
  record.station = r.station;
  // The parallel port by its LPT number, another cable by its kind.
  const bool onPort = cable.kind == &engine::defaultCable();
  record.cable = onPort ? "parport" : cable.kind->name;
  record.port = onPort ? cable.port : 0;
  for (const auto& entry : kActionNames) {
    if (entry.action == r.action) record.action = entry.name;
  }
  record.outcome = kOutcomes[static_cast<int>(outcome_)];
  record.exitCode = static_cast<int>(outcome_);
  // A refusal tells its cause as a problem and ends without a text.
  record.message = message_.empty() ? problem_ : message_;
  if (serial_) {
    record.series = r.series;
    record.serial = serial_;
  }
  if (!job.onStandardStream() && !r.hexFile.empty() && job.fileCrc32()) {
    record.file = r.hexFile;
    record.fileCrc32 = job.fileCrc32();
  }
  if (written_) {
    record.deviceBytes = written_->first;
    record.deviceCrc32 = written_->second;
  } else if (job.image() != nullptr && r.action != KESTO_ACTION_ERASE) {
    // What the board holds or was to hold: the image with its own serial number.
    ImagePtr board = newImage();
    if (board && image::copyImage(*job.image(), *board)) {
      const std::optional<std::vector<uint8_t>> bytes =
          serial_ ? image::serialBytes(*serial_, r.serial) : std::nullopt;
      if (bytes) {
        kestoWriteTo8051Mem(board.get(), bytes->data(), static_cast<uint16_t>(r.serial.address),
                            static_cast<int32_t>(bytes->size()));
      }
      const image::ImageDigest digest = image::digestOf(*board);
      record.deviceBytes = digest.bytes;
      record.deviceCrc32 = digest.crc32;
    }
  }
  record.signature = signature_;
  record.seconds = seconds;
  record.firstDifference = firstDifference_;
  return record;
}

}  // namespace kesto::run
