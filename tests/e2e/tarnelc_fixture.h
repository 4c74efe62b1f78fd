// build/bin/tarnelc run as a user runs it: in a fresh folder, against a virtual target
// whose state file the test sets up and reads back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/hex_bytes.h"
#include "tests/support/temp_root.h"
#include "vtarget/device_state.h"

namespace kesto::test {

// An erased flash holding the blocks.
vtarget::Flash flashOf(const Blocks& blocks);
// The text cut at its line breaks; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text);

// Two pages of a small 8051 program: a jump at the reset vector and a loop.
extern const Blocks kSmallProgram;

class TarnelcTest : public ::testing::Test {
 protected:
  TarnelcTest();
  ~TarnelcTest() override;

  std::string path(const std::string& name) const { return root_.file(name); }
  std::string writeFile(const std::string& name, const std::string& text) const;
  // KESTO_VIRTUAL_OPTIONS: the fast device clock, then these.
  void deviceOptions(const std::string& extra) const;
  // tarnelc with these arguments; an argument "@name" stands for path("name").
  std::vector<std::string> command(const std::vector<std::string>& arguments) const;
  // Replaces each "@name" in text by path("name").
  std::string expand(const std::string& text) const;

  bool deviceExists() const;
  vtarget::DeviceState device() const;
  void saveDevice(const vtarget::DeviceState& state) const;
  // The state file's bytes; empty when there is none.
  std::string deviceFile() const;

 private:
  TempRoot root_;
};

}  // namespace kesto::test
