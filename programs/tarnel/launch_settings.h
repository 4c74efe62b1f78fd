// The launch settings: the twelve start parameters of kestoProgramDialog, in its order,
// with the launcher's defaults.
#pragma once

namespace tarnel {

// The dialog's action buttons the options preselect.
constexpr int kProgramAndVerifyButton = 1;
constexpr int kVerifyButton = 3;
constexpr int kReadButton = 4;

struct LaunchSettings {
  int startAction = kProgramAndVerifyButton;  // a button, not an action code
  int lockFlags = 0;
  const char* hexFile = nullptr;  // points into the command-line text
  int portNumber = 0;             // LPT number from 1; 0 = not given
  float clockMHz = 0.0f;          // 0.0 = not given
  int unattended = 0;
  int enableFile = 1;
  int enableAction = 1;
  int enableDeviceInfo = 1;
  int enableLock = 1;
  int enablePort = 1;
  int enableClock = 1;
};

}  // namespace tarnel
