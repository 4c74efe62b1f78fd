// Tests of the library's start and port exports. Each test gets fresh stores, a fresh
// port kit (as at library load), the NT family, a scripted presenter, and a fake
// machine in place of the real one, so that no test reaches a real port. At the end
// the library is released and every seam put back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/portkit/fake_machine.h"
#include "tests/portkit/recording_device.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {

class LibraryTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The virtual port, with a recording device that counts its openings, in place of
  // the machine's ports.
  void useVirtualPort();
  // The machine's ports at these base addresses, LPT1 first.
  void usePorts(std::initializer_list<uint16_t> bases);

  std::string ntDriverPath() const { return root.file("system/drivers/tvicport.sys"); }
  std::string win95DriverPath() const { return root.file("system/tvicport.vxd"); }
  std::string stateFile() const { return root.file("target.state"); }

  TempRoot root;
  ScriptedPresenter presenter;
  FakeMachine machine;
  std::shared_ptr<DeviceLog> device = std::make_shared<DeviceLog>();
  int deviceOpens = 0;
};

// References the registration has in the atom table; 0 when it is not there.
int registrations();
// Adds the registration from another process, that many times.
void registerInOtherProcess(int times);

}  // namespace kesto::test
