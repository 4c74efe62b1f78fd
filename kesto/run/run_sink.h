// Where a run reports: the front end (the dialog, or a program through the C
// interface) that shows its steps, asks its questions and takes its result.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kesto::run {

// What the device information query found, with the texts that show it.
struct DeviceReport {
  int portNumber = 0;
  int portBase = 0;
  uint32_t signature = 0;
  bool knownKind = false;
  std::string name;      // "Vantrel QM4870 (Rev 1)"
  std::string deviceId;  // "01: Vantrel QM4870 (Rev 1)"
  uint32_t lockBits = 0;
  std::array<std::string, 2> lockStatus;  // its two lines
};

enum class Question { kOverwrite = 1, kReadLocked = 2, kEmptyFile = 3 };
// The input a refusal is about, so that a front end can point at it.
// kFormat: the file's format, which neither its name nor its bytes tell.
enum class Input { kNone = 0, kFile = 1, kClock = 2, kDevice = 3, kFormat = 4 };
// How a run ended: as asked, failed on the device (or its file), or refused before the
// device was touched.
enum class Outcome { kSucceeded = 0, kFailed = 1, kRefused = 2 };

class RunSink {
 public:
  virtual ~RunSink() = default;
  // The status line's new text, and the progress bar's position without a report.
  virtual void status(const std::string& text) = 0;
  virtual void position(int percent) = 0;
  // A report of the transaction or flash test; false stops it.
  virtual bool progress(const char* text, int percent) = 0;
  // The whole run's share done after a report, with the seconds gone and left (below
  // zero while unknown); see RunProgress.
  virtual void runProgress(const char* /*text*/, int /*percent*/, double /*elapsed*/,
                           double /*remaining*/) {}
  // What a verify failure looks like, when the request asks for it.
  virtual void diagnosis(const std::string& /*text*/) {}
  // After a read, its file written: the bytes it holds, their CRC-32 and its format.
  virtual void imageWritten(uint32_t /*bytes*/, uint32_t /*crc32*/, int /*format*/) {}
  // The SPI clock the board's link gave its device run, in Hz, once that has ended.
  virtual void spiClock(uint32_t /*hz*/) {}
  // Something the run went on despite, worth the user's look.
  virtual void warning(const std::string& /*text*/) {}
  // Asked now and then while the run waits on something outside it (standard input not
  // yet written, the serial file's lock held by another process); false ends the wait.
  virtual bool waiting() { return true; }
  // A yes/no (OK/Cancel) question with its caption; true for yes.
  virtual bool ask(Question question, const std::string& caption, const std::string& text) = 0;
  // A message box: why something failed or was refused. style: the box's style bits.
  virtual void problem(Input input, const std::string& caption, const std::string& text,
                       unsigned style) = 0;
  // The port the run drives, before the device is asked anything.
  virtual void port(int number, int base) = 0;
  // A device information query begins or has ended (a front end may show it busy).
  virtual void queryBegins() {}
  virtual void queryEnds() {}
  // What the query found.
  virtual void device(const DeviceReport& report) = 0;
  // The lock state a query read before its signature read failed.
  virtual void lockStatus(const std::array<std::string, 2>& /*lines*/) {}
  // The serial number the board was given, before it is programmed.
  virtual void serial(uint64_t /*number*/) {}
  // The image this board is programmed or verified with, before the device run: its
  // bytes, their CRC-32 and the file's format.
  virtual void boardImage(uint32_t /*bytes*/, uint32_t /*crc32*/, int /*format*/) {}
  // Text between the records of the HEX file that the reader passed over.
  virtual void skippedText(long characters, long line) = 0;
  // The device work is over (the transaction or flash test, and the file written after a
  // read), before the device information is refreshed.
  virtual void ended(Outcome /*outcome*/, uint32_t /*code*/, const std::string& /*message*/) {}
  // What became of the production store's part of the run: a record kept in the spool,
  // records of the spool written, numbers a station left taken decided.
  virtual void storeNote(const std::string& /*text*/) {}
  // The end: the outcome, the transaction's result code (0 when none ran) and the text
  // the status line ends with.
  virtual void finished(Outcome outcome, uint32_t code, const std::string& message) = 0;
};

}  // namespace kesto::run
