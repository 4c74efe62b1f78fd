// What kestoProgramDialog is started with, argument for argument.
#pragma once

#include <optional>
#include <string>

namespace kesto::dialog {

struct StartParameters {
  int startAction = 1;                 // 2 program, 3 verify, 4 read, else program and verify
  int lockFlags = 0;                   // bit 0 read protect, bits 1..3 size index, bit 4 boot block
  std::optional<std::string> hexFile;  // none: the remembered file
  int portNumber = 0;                  // from 1; 0: the remembered port
  float clockMHz = 0.0f;               // 0.0: the remembered clock
  int unattended = 0;                  // nonzero: every group disabled, Do It clicked, closes after
  int enableFile = 1;
  int enableAction = 1;
  int enableDeviceInfo = 1;
  int enableLock = 1;
  int enablePort = 1;
  int enableClock = 1;
};

}  // namespace kesto::dialog
