// The dialog's own texts and message-box captions, each in one place.
#pragma once

#include <string>

namespace kesto::dialog::texts {

constexpr const char* kInputError = "Input Error!";
constexpr const char* kDeviceError = "Device Error!";
constexpr const char* kError = "Error!";

constexpr const char* kReady = "Ready.";
constexpr const char* kNoStartFile = "There is no file named \"%s\"";
constexpr const char* kNoDeviceInfo = "-";
constexpr const char* kExit = "Exit";
constexpr const char* kAbort = "Abort";

constexpr const char* kBadClock =
    "The given device clock frequency is incorrect.\nThe clock frequency must be between 3 and "
    "24 MHz.";
constexpr const char* kNoHexFile = "Unable to find the specified HEX-file.";
constexpr const char* kNoAction = "No action is selected!";
constexpr const char* kOverwrite =
    "The specified HEX-file already exists.\n Are you sure you want to overwrite it?";
constexpr const char* kEmptyHexFile = "The HEX-file \"%s\" holds no data.";
constexpr const char* kEmptyHexFileQuestion =
    "The HEX-file \"%s\" holds no data: programming only erases the device, verifying checks "
    "nothing.\nGo on anyway?";
constexpr const char* kReadLocked =
    "The device has read lock enabled.\nAttempt to perform action anyway?";
constexpr const char* kReadLockRefused = "Aborted due to read-locked device.";
constexpr const char* kDeviceInfoObtained = "Device information successfully obtained!";
constexpr const char* kDeviceInfoFailed = "Unable to obtain device information!";
constexpr const char* kHexNotWritten = "Device read, but the HEX-file could not be written!";
constexpr const char* kNoMemory = "Not enough memory for the run!";

// A text above with its one "%s" replaced by the name.
std::string withName(const char* text, const std::string& name);

}  // namespace kesto::dialog::texts
