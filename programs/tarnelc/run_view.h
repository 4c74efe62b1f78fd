// tarnelc's face of the library's run: its reports as console lines on an Output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// What a command line asks of the library's run.
KestoRunRequest runRequest(const Options& options);

// "Image: 7 bytes, CRC-32 0xB0561242": the image programmed, compared or read; a
// numbered board's own under the label "Board image".
std::string imageLine(const KestoImageFacts& facts, const char* label = "Image");

// "SPI clock: 296812 Hz, bound 300000 Hz": what the board's link gave its run (-V).
std::string spiClockLine(uint32_t hz, uint32_t bound);

// What a run on one port told of its board, for the log.
struct BoardFacts {
  int port = 0;
  int base = 0;
  std::optional<uint32_t> signature;  // none when no device answered
  std::string device;                 // its name; empty when no device answered
  int outcome = KESTO_RUN_FAILED;
  uint32_t code = 0;  // the transaction's result code, 0 when none ran
  // The run's last message; for a run refused, which ends without one, the first problem
  // it told ("Input Error!: ...").
  std::string message;
  std::optional<uint64_t> serial;  // the serial number it was given, if any
  // A verify failure's first differing byte ("0x0081: expected 0x02, read 0x03"); empty
  // for any other end.
  std::string firstDifference;
  // What a read wrote; none before, or when it wrote nothing.
  std::optional<KestoImageFacts> written;
  // The image a program or verify gave this board (its serial number in it).
  std::optional<KestoImageFacts> programmed;
  // The SPI clock its link gave the device run; none when no device run took place.
  std::optional<uint32_t> spiHz;
};

// Who follows a board's run beside its lines (a station's observer).
class RunWatch {
 public:
  virtual ~RunWatch() = default;
  virtual void progress(const char* step, int percent, double seconds) = 0;
  virtual void serial(uint64_t number) = 0;
};

class RunView {
 public:
  // cable: the board's, for a board on a cable other than the parallel port. watch, when
  // given, is told the run's progress and serial number as well.
  RunView(const Options& options, Output& out, std::string cable = "",
          RunWatch* watch = nullptr);
  RunView(const RunView&) = delete;
  RunView& operator=(const RunView&) = delete;

  // The run's callbacks, all speaking to this view.
  const KestoRunSink* sink() const { return &sink_; }
  const BoardFacts& board() const { return board_; }
  // The board failed after its run ended (its record was not kept): why, as its message.
  void failAfterRun(const std::string& message);

 private:
  void port(int number, int base);
  void device(const KestoDeviceReport& report);
  void diagnosis(const char* text);
  void imageWritten(const KestoImageFacts& facts);
  void problem(int input, const char* caption, const char* text);
  void skippedText(long characters, long line);
  void serial(uint64_t number);
  void boardImage(const KestoImageFacts& facts);
  void finished(int outcome, uint32_t code, const char* message);
  void spiClock(uint32_t hz);
  void runProgress(const char* text, int percent, double elapsed, double remaining);
  // A line of the device information after its label.
  void field(const char* label, const char* text, bool asResult);

  const Options& options_;
  Output& out_;
  std::string cable_;
  RunWatch* const watch_;
  KestoRunSink sink_;
  int reports_ = 0;  // device reports so far: the first comes before the device run
  BoardFacts board_;
  std::string firstProblem_;
  std::string lastStep_;  // the step last shown on a line of its own (-VV)
  std::vector<std::string> lockAfterRun_;  // the lock state the refresh after programming found
};

}  // namespace tarnelc
