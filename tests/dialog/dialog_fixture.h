// Dialog tests: the real GUI on a recording view, against a virtual target, with
// message boxes answered by the scripted presenter on the view's loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/gui.h"
#include "tests/dialog/recording_view.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {

using namespace kesto::dialog;

// Interactive start parameters: everything enabled, port 1, the target's 24 MHz clock.
KestoStartParameters interactive(std::optional<std::string> hexFile = std::nullopt);

class DialogTest : public DeviceTest {
 protected:
  // The library on a virtual target with these options, and the dialog set up on it.
  void start(const KestoStartParameters& parameters, const std::string& options = kFastClockOption);
  // A new dialog on a new view with the library left open (for the cases of a table).
  void restart(const KestoStartParameters& parameters);
  // The dialog's end: worker joined, object gone.
  void end();
  // Ends the dialog's life as kestoProgramDialog does: worker joined, object gone.
  void TearDown() override;

  // A HEX file in the test's folder holding bytes at address (none: no data record).
  std::string hexFile(const std::string& name, uint16_t address, const std::vector<uint8_t>& bytes);
  // Programs the device directly (fast clock) before the dialog uses it.
  void program(uint16_t address, const std::vector<uint8_t>& bytes, int lockFlags = 0);
  std::vector<uint8_t> flash(uint16_t address, size_t length) const;

  // The one box shown so far has this text, caption and style.
  ::testing::AssertionResult onlyBox(const std::string& text, const std::string& caption,
                                     unsigned style) const;
  // The captions of the boxes shown so far.
  std::vector<std::string> captions() const;

  std::unique_ptr<RecordingView> view;
  std::unique_ptr<LoopPresenter> loop;
  std::unique_ptr<GUI> gui;
};

}  // namespace kesto::test
