// The run every front end shares: the checks of its inputs, the image loaded and
// patched for the clock, the device query, the questions, the transaction or flash
// test, the image file written after a read, the refresh of the device information and
// the result in words, all reported through a RunSink.
//
// A Job is prepared once; PortRun carries it out on one port. Runs of one job on
// different ports may go at once on different threads, each with its own sink.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kesto/engine/cables.h"
#include "kesto/engine/programming_enable.h"
#include "kesto/image/serial_number.h"
#include "kesto/kesto.h"
#include "kesto/run/device_query.h"
#include "kesto/run/run_sink.h"
#include "kesto/store/store.h"

namespace kesto::run {

struct Request {
  int action = 0;  // KESTO_ACTION_PROGRAM and/or VERIFY, READ, FLASH_TEST, DEVICE_INFO or ERASE
  std::string hexFile;
  int portNumber = 1;
  float clockMHz = 0.0f;
  int lockFlags = 0;  // programming and erasing only
  int flashTestPasses = 16;
  uint32_t maxSpiHz = KESTO_MAX_SPI_HZ;
  bool refuseEmptyFile = false;    // a file without data is refused instead of asked about
  bool knownDeviceOnly = false;    // a device whose signature names no kind is left alone
  int format = KESTO_FORMAT_AUTO;  // of the file read for program and verify, or written by a read
  uint32_t offset = 0;             // a binary file's first byte's address
  bool diagnose = false;           // a verify failure is read back and told in detail
  bool queryAtOnce = false;        // the query before the device run: one transaction, not two
  image::SerialPlace serial;       // each board's number in its image; format NONE for none
  std::string serialFile;          // where the numbers come from
  bool serialOverData = false;     // the number may replace the image's data
  bool trim = false;               // a read's file leaves out the erased bytes at the end
  bool standardStreams = false;    // the file "-" is standard input, or a read's output
  std::string store;               // the production store's URL; empty for none
  std::string series;              // with a store, the series the serial numbers come from
  std::optional<uint64_t> seriesStart;  // the series' first number, to make it when missing
  std::string station;             // the station's name in the store; empty for the host's
  std::string spool;               // where records wait for the store; empty for the default
  std::string cable;               // the boards' cable (engine/cables.h); empty for the port
  std::string traceFile;           // every board's line accesses appended here; empty for none
};

struct ImageRelease {
  void operator()(Mem8051* image) const;
};
using ImagePtr = std::unique_ptr<Mem8051, ImageRelease>;

// An empty image with the device's page size; null when memory runs out.
ImagePtr newImage();

class Job {
 public:
  // Checks the request's inputs, asks what must be asked before the device is touched
  // and loads the image; null after the sink was told why (finished included).
  static std::unique_ptr<Job> prepare(const Request& request, RunSink& sink);

  const Request& request() const { return request_; }
  // The file's image for program and verify, an empty one for an erase, only read by
  // the runs; null otherwise.
  const Mem8051* image() const { return image_.get(); }
  // The format the file is read or written in (KESTO_FORMAT_*), found when the request
  // left it AUTO.
  int format() const { return format_; }
  // The request's file is standard input or output.
  bool onStandardStream() const;
  // The production store, when the request names one.
  store::Store* store() const { return store_.get(); }
  // Who takes the store's numbers: this station's process.
  const store::Holder& holder() const { return holder_; }
  // The CRC-32 of the file's bytes, for program and verify from a file.
  std::optional<uint32_t> fileCrc32() const { return fileCrc32_; }
  // The cable the request names; its port is the request's when it names none.
  const engine::CableChoice& cable() const { return cable_; }
  // When the job was prepared, on the monotonic clock: where its trace's times count from.
  uint64_t traceStartNs() const { return traceStartNs_; }

 private:
  explicit Job(const Request& request) : request_(request) {}
  // The store opened, its series ready and this station's numbers decided; false after
  // the sink was told why not.
  bool openStore(RunSink& sink);
  Request request_;
  ImagePtr image_;
  int format_ = KESTO_FORMAT_AUTO;
  std::unique_ptr<store::Store> store_;
  store::Holder holder_;
  std::optional<uint32_t> fileCrc32_;
  engine::CableChoice cable_;
  uint64_t traceStartNs_ = 0;
};

enum class QueryResult { kUnlocked, kReadLocked, kFailed };

// What the query tells of a device that answered with signature and lockBits (lock
// flags) on port portNumber at base (0, 0 on another cable).
DeviceReport deviceReport(int portNumber, int base, uint32_t signature, uint32_t lockBits);

// The device information query on its own (the dialog's "Get From Device"): the port,
// the two transactions, the report or the failure with its status line. After a failure,
// failedWith (when given) holds the failing transaction's result code, 0 without a port,
// and silence (when given) what a device that gave no echo sent instead.
QueryResult queryDevice(int portNumber, float clockMHz, RunSink& sink, DeviceReport* found,
                        uint32_t* failedWith = nullptr, engine::Silence* silence = nullptr);

class PortRun {
 public:
  // The job on the board of cable, which the job's text named or another did.
  PortRun(const Job& job, RunSink& sink, const engine::CableChoice& cable);
  PortRun(const Job& job, RunSink& sink, int portNumber);

  // The port, the device query, the device's kind and the read-lock question. An
  // outcome when the run ends here (the sink has been told); nothing when execute()
  // is to follow. found: what a query just made of this board found (a station's
  // probe), told to the sink and taken in place of a second query; its signature and
  // lock bits are taken, its port and texts made afresh.
  std::optional<Outcome> check(const DeviceReport* found = nullptr);
  // The board's serial number, the transaction or flash test, the image file after a
  // read, the refreshed device information and the result. A board whose run fails
  // gives its number back.
  Outcome execute();

 private:
  // The job's image with this board's serial number, taken from the serial file, in
  // image; an outcome when the run ends here (the sink has been told).
  std::optional<Outcome> numberImage(ImagePtr& image, uint64_t& number);
  // A number the board does not keep, back to the serial file.
  void giveBack(uint64_t number);
  // After a verify failure: the image's spans read back and the differences told.
  void diagnose(const Mem8051& image, float clockHz);
  // The board's link, opened at first use and held to the end of the run; null after
  // the sink was told why it cannot be had.
  engine::Link* link();
  bool onPort() const;
  // The device query on the board's link, told to the sink as queryDevice tells it.
  QueryResult query(DeviceReport* found, uint32_t* failedWith, QueryForm form);
  // After no device answered the query: what its silence looked like.
  void tellSilence();
  // A read's image cut to what its file holds and written; false after the message.
  bool writeReadBack(Mem8051& readBack);
  const Job& job_;
  RunSink& sink_;
  engine::CableChoice cable_;
  int portNumber_;  // LPTn on the parallel port, else 0
  std::unique_ptr<engine::Link> link_;
  bool linkRefused_ = false;  // the sink was told why the link cannot be had
  bool readLocked_ = false;
  engine::Silence silence_ = engine::Silence::kAnswered;  // of the check's query
};

// check() and execute() of a job on the board of a cable, or on one port (the job's
// cable with that port for the parallel port); with a store, the board's record written
// (or kept in the spool) after it. A record that can be kept nowhere fails the run.
// found: as check() takes it.
Outcome runOnCable(const Job& job, RunSink& sink, const engine::CableChoice& cable,
                   const DeviceReport* found = nullptr);
Outcome runOnPort(const Job& job, RunSink& sink, int portNumber);

}  // namespace kesto::run
