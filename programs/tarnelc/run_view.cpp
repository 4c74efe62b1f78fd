#include "programs/tarnelc/run_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/stop_signals.h"

namespace tarnelc {
namespace {

constexpr size_t kFieldColumn = 13;  // where the device information's fields start
constexpr const char* kDeviceIdLabel = "Device ID:";
constexpr const char* kLockStatusLabel = "Lock Status:";

int actionCode(Action action) {
  switch (action) {
    case Action::kProgram:
      return KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY;
    case Action::kErase:
      return KESTO_ACTION_ERASE;
    case Action::kVerify:
      return KESTO_ACTION_VERIFY;
    case Action::kRead:
      return KESTO_ACTION_READ;
    case Action::kFlashTest:
      return KESTO_ACTION_FLASH_TEST;
    default:
      return KESTO_ACTION_DEVICE_INFO;
  }
}

// What a read's status line calls the file it wrote, by its format: "Binary file".
std::string fileNoun(int format) {
  for (int i = 0; const KestoImageFormat* known = kestoImageFormat(i); ++i) {
    if (known->format != format) continue;
    std::string noun = known->noun;
    noun[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(noun[0])));
    return noun;
  }
  return "File";
}

RunView& viewOf(void* context) {
  return *static_cast<RunView*>(context);
}

}  // namespace

KestoRunRequest runRequest(const Options& o) {
  KestoRunRequest r{};
  r.size = sizeof r;
  r.action = actionCode(o.action);
  r.hexFile = o.hexFile.c_str();
  r.portNumber = o.portNumber;
  r.clockMHz = o.clockMHz;
  r.maxSpiHz = o.maxSpiHz;
  r.lockFlags = o.lockFlags;
  r.flashTestPasses = o.randomPasses;
  r.format = o.format;
  r.offset = o.offset;
  // -F runs on a device of unknown kind and lets the serial number replace the image's data.
  r.flags = KESTO_RUN_DIAGNOSE | KESTO_RUN_STANDARD_STREAMS |
            (o.force ? KESTO_RUN_SERIAL_OVER_DATA : KESTO_RUN_KNOWN_DEVICE_ONLY) |
            (o.trim ? KESTO_RUN_TRIM : 0u);
  r.serialFormat = o.serial.format;
  r.serialAddress = o.serial.address;
  r.serialLength = o.serial.length;
  r.serialFile = o.serialFile.c_str();
  r.store = o.store.empty() ? nullptr : o.store.c_str();
  r.series = o.series.empty() ? nullptr : o.series.c_str();
  r.seriesStartGiven = o.seriesStart.has_value() ? 1 : 0;
  r.seriesStart = o.seriesStart.value_or(0);
  r.station = o.station.empty() ? nullptr : o.station.c_str();
  r.spool = o.spool.empty() ? nullptr : o.spool.c_str();
  // Each board's own cable goes with its run; the first is checked with the request.
  r.cable = o.cables.empty() ? nullptr : o.cables.front().c_str();
  // A check makes no file: tarnelc looks at the trace's place itself.
  r.traceFile = o.traceFile.empty() || o.check ? nullptr : o.traceFile.c_str();
  return r;
}

std::string spiClockLine(uint32_t hz, uint32_t bound) {
  return "SPI clock: " + std::to_string(hz) + " Hz, bound " + std::to_string(bound) + " Hz";
}

std::string imageLine(const KestoImageFacts& facts, const char* label) {
  char line[64];
  std::snprintf(line, sizeof line, "%s: %u bytes, CRC-32 0x%08X", label, facts.bytes,
                facts.crc32);
  return line;
}

RunView::RunView(const Options& options, Output& out, std::string cable, RunWatch* watch)
    : options_(options), out_(out), cable_(std::move(cable)), watch_(watch), sink_{} {
  sink_.size = sizeof sink_;
  sink_.context = this;
  // Each report is a chance to stop; what is shown is the whole run's share. In a
  // station loop the first stop signal waits for the board to end.
  sink_.progress = [](void* context, const char*, int) {
    return stopSignals() >= (viewOf(context).options_.loop ? 2 : 1) ? 0 : 1;
  };
  // A wait on standard input or on the serial file's lock ends at any stop signal: the
  // device is not being changed.
  sink_.waiting = [](void*) { return stopSignals() == 0 ? 1 : 0; };
  sink_.runProgress = [](void* context, const char* text, int percent, double elapsed,
                         double remaining) {
    viewOf(context).runProgress(text, percent, elapsed, remaining);
  };
  sink_.spiClock = [](void* context, uint32_t hz) { viewOf(context).spiClock(hz); };
  sink_.diagnosis = [](void* context, const char* text) { viewOf(context).diagnosis(text); };
  sink_.imageWritten = [](void* context, const KestoImageFacts* facts) {
    viewOf(context).imageWritten(*facts);
  };
  sink_.ask = [](void* context, int, const char* caption, const char* text) {
    RunView& view = viewOf(context);
    view.out_.progressEnd();
    return view.out_.ask(caption, text) ? 1 : 0;
  };
  sink_.problem = [](void* context, int input, const char* caption, const char* text) {
    viewOf(context).problem(input, caption, text);
  };
  sink_.port = [](void* context, int number, int base) { viewOf(context).port(number, base); };
  sink_.device = [](void* context, const KestoDeviceReport* report) {
    viewOf(context).device(*report);
  };
  sink_.skippedText = [](void* context, long characters, long line) {
    viewOf(context).skippedText(characters, line);
  };
  sink_.serial = [](void* context, uint64_t number) { viewOf(context).serial(number); };
  sink_.boardImage = [](void* context, const KestoImageFacts* facts) {
    viewOf(context).boardImage(*facts);
  };
  sink_.storeNote = [](void* context, const char* text) {
    viewOf(context).out_.problem(std::string("tarnelc: --store: ") + text);
  };
  sink_.warning = [](void* context, const char* text) {
    RunView& view = viewOf(context);
    view.out_.progressEnd();
    view.out_.problem(std::string("tarnelc: warning: ") + text);
  };
  sink_.finished = [](void* context, int outcome, uint32_t code, const char* message) {
    viewOf(context).finished(outcome, code, message);
  };
}

// With -VV each step is a line of its own, and the bar is left out.
void RunView::runProgress(const char* text, int percent, double elapsed, double remaining) {
  if (options_.verbose < kVerboseSteps) {
    out_.progress(text, percent, elapsed, remaining);
  } else if (text != lastStep_) {
    lastStep_ = text;
    out_.status(text);
  }
  if (watch_ != nullptr) watch_->progress(text, percent, elapsed);
}

void RunView::spiClock(uint32_t hz) {
  board_.spiHz = hz;
  if (options_.verbose < kVerboseClock) return;
  out_.progressEnd();
  out_.status(spiClockLine(hz, options_.maxSpiHz));
}

void RunView::port(int number, int base) {
  board_.port = number;
  board_.base = base;
  if (number == 0) {
    out_.status("Cable: " + cable_);
    return;
  }
  char line[40];
  std::snprintf(line, sizeof line, "Port: LPT%d at 0x%03X", number, static_cast<unsigned>(base));
  out_.status(line);
}

void RunView::field(const char* label, const char* text, bool asResult) {
  std::string line = label;
  line.resize(std::max(line.size() + 1, kFieldColumn), ' ');
  line += text;
  asResult ? out_.result(line) : out_.status(line);
}

void RunView::device(const KestoDeviceReport& report) {
  out_.progressEnd();
  const bool first = reports_++ == 0;
  const bool programs = setsLockBits(options_.action);
  const bool asResult = options_.action == Action::kDeviceInfo;
  // Before the run the device and, unless programming or erasing clears it, its lock
  // state; after a programming or erase that succeeded, the lock state it took.
  if (first) {
    board_.signature = report.signature;
    board_.device = report.name;
    field(kDeviceIdLabel, report.deviceId, asResult);
    if (!programs) {
      field(kLockStatusLabel, report.lockStatus[0], asResult);
      field("", report.lockStatus[1], asResult);
    }
  } else if (programs) {
    lockAfterRun_ = {report.lockStatus[0], report.lockStatus[1]};
  }
}

// What a verify failure found goes before the result line, shown even when quiet; what
// the silence of a device that never answered looked like goes with the problem.
void RunView::diagnosis(const char* text) {
  out_.progressEnd();
  const bool silence = reports_ == 0;
  for (size_t start = 0;;) {
    const std::string_view rest = std::string_view(text).substr(start);
    const size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    silence ? out_.problem(line) : out_.result(line);
    if (!silence && board_.firstDifference.empty() && line.starts_with("0x")) {
      board_.firstDifference = line;
    }
    if (end == std::string_view::npos) break;
    start += end + 1;
  }
  if (silence) out_.problem("tarnelc: --doctor checks the port's lines and the cable");
}

void RunView::imageWritten(const KestoImageFacts& facts) {
  out_.progressEnd();
  board_.written = facts;
  out_.status(imageLine(facts));
}

void RunView::problem(int input, const char* caption, const char* text) {
  out_.progressEnd();
  const std::string line = messageLine(caption, text);
  if (firstProblem_.empty()) firstProblem_ = line;
  out_.problem(line);
  if (input == KESTO_INPUT_DEVICE) {
    out_.problem("tarnelc: --force (-F) runs on a device of unknown kind");
  }
  if (input == KESTO_INPUT_FORMAT) {
    out_.problem("tarnelc: cannot tell the format of " + options_.hexFile + "; give --format (" +
                 formatNames() + ")");
  }
}

void RunView::skippedText(long characters, long line) {
  const char* noun = characters == 1 ? " character" : " characters";
  out_.problem("tarnelc: warning: " + options_.hexFile + ": " + std::to_string(characters) + noun +
               " between records skipped, from line " + std::to_string(line));
}

// The board's number is part of its result, shown even when quiet.
void RunView::serial(uint64_t number) {
  board_.serial = number;
  out_.result("Serial number: " + std::to_string(number));
  if (watch_ != nullptr) watch_->serial(number);
}

void RunView::failAfterRun(const std::string& message) {
  board_.outcome = KESTO_RUN_FAILED;
  board_.message = message;
}

// A numbered board's own image differs from the file's: its figures follow its number.
void RunView::boardImage(const KestoImageFacts& facts) {
  board_.programmed = facts;
  if (board_.serial) out_.status(imageLine(facts, "Board image"));
}

void RunView::finished(int outcome, uint32_t code, const char* message) {
  board_.outcome = outcome;
  board_.code = code;
  board_.message = *message != '\0' ? message : firstProblem_;
  out_.progressEnd();
  if (outcome == KESTO_RUN_SUCCEEDED && !lockAfterRun_.empty()) {
    field(kLockStatusLabel, lockAfterRun_[0].c_str(), false);
    field("", lockAfterRun_[1].c_str(), false);
  }
  if (outcome == KESTO_RUN_SUCCEEDED && board_.written) {
    const std::string noun = fileNoun(board_.written->format);
    out_.status(imageToStandardOutput(options_) ? noun + " written to standard output"
                                                : noun + " written: " + options_.hexFile);
  }
  // A station loop tells the message in the board's own line.
  if (*message != '\0' && !options_.loop) out_.result(message);
}

}  // namespace tarnelc
