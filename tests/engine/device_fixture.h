// Engine tests against the virtual target: a fresh state file and stores per test,
// the library started on the virtual port, and a recorded progress callback.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"
#include "vtarget/target.h"

namespace kesto::test {

struct Report {
  std::string text;
  int percent;
};

// Records every report made on the thread that made it; answers 0 at the first
// report whose text starts with the stop prefix (when one is set).
class ProgressRecorder {
 public:
  ProgressRecorder();
  ~ProgressRecorder();
  static int callback(const char* text, int percent);
  void stopAt(std::string prefix) {
    stopPrefix_ = std::move(prefix);
    stopped_ = false;
  }
  // Percentages of the reports whose text starts with prefix.
  std::vector<int> percents(const std::string& prefix) const;
  // Index of the first report starting with prefix, or -1.
  int indexOf(const std::string& prefix) const;

  std::vector<Report> reports;

 private:
  std::string stopPrefix_;
  bool stopped_ = false;
};

// A device clock and SPI bound that keep tests quick: 24 MHz and 3 MHz.
constexpr float kFastClockHz = 24000000.0f;
constexpr uint32_t kFastSpiHz = 3000000;
constexpr const char* kFastClockOption = "clock=24";

class DeviceTest : public ::testing::Test {
 protected:
  // Starts the library on a virtual target with these options, on LPT1 or on as many
  // virtual ports as asked (up to three), each with its own state file.
  void open(const std::string& options = kFastClockOption, int ports = 1);
  // Checks the rules every run keeps, on every port, and releases the library.
  void close();
  // The state file of port n (from 1).
  std::string stateFile(int n = 1) const;
  void TearDown() override { close(); }

  // A transaction at the fast clock with the recorder as progress callback.
  uint32_t run(Mem8051* image, int action, int lockFlags = 0, char** name = nullptr);

  const vtarget::Statistics& stats() const { return target->statistics(); }
  uint64_t count(vtarget::InstructionKind kind) const { return stats().count(kind); }

  TempRoot root;
  ScriptedPresenter presenter;
  ProgressRecorder progress;
  int base = 0;
  vtarget::Target* target = nullptr;
  // Every open port, LPT1 first: base addresses and devices (base and target: LPT1).
  std::vector<int> bases;
  std::vector<vtarget::Target*> targets;
};

// An empty image with 128-byte pages, freed with the test.
class Image {
 public:
  Image() { Mem8051Init(&mem_, 7); }
  ~Image() { Mem8051Destroy(&mem_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  Mem8051* get() { return &mem_; }
  Mem8051* operator->() { return &mem_; }
  // Loads bytes at address as a HEX file would.
  void write(uint16_t address, const std::vector<uint8_t>& bytes);

 private:
  Mem8051 mem_;
};

}  // namespace kesto::test
