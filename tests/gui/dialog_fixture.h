// The real dialog on a test's own X server, on a virtual target in a fresh root.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kesto/kesto.h"
#include "tests/gui/dialog_driver.h"
#include "tests/gui/xvfb_server.h"
#include "tests/support/temp_root.h"

namespace kesto::test {

// examples/blink.hex
std::string blinkHex();

// Verify of the device on LPT1 against the HEX file: the transaction's result code.
uint32_t verifyDevice(const std::string& hexFile);

// kestoProgramDialog with these start parameters.
int programDialog(const KestoStartParameters& start);

// Opens the dialog's module as this build made it, for the library linked into the
// test (which would look for it beside the test program); the dialog uses it from then on.
void openBuiltViewModule();

class DialogTest : public ::testing::Test {
 protected:
  // Starts the library on a virtual target at 24 MHz.
  void SetUp() override;
  void TearDown() override;

  // Runs the dialog with the toolkit started here, while script drives it (through
  // driver) from a thread of its own; the dialog's answer. A script that leaves the
  // dialog open fails and the dialog is ended.
  int run(const KestoStartParameters& start, const std::function<void()>& script);

  // Start parameters with the file, port 1 and 24 MHz, everything enabled.
  static KestoStartParameters startWith(const std::string& hexFile);

  XvfbServer xvfb;
  TempRoot root;
  DialogDriver driver;
};

}  // namespace kesto::test
