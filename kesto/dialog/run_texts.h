// The texts a run and a device information query end with, shared by the dialog and
// the console programmer (through the C interface).
#pragma once

#include <cstdint>
#include <string>

namespace kesto::dialog {

constexpr const char* kNoContact = "Unable to contact a device on parallel port!";
constexpr const char* kCommunicationError = "Unknown error during communication with device!";

// Captions of the run's message boxes.
constexpr const char* kInputErrorCaption = "Input Error!";
constexpr const char* kDeviceErrorCaption = "Device Error!";
constexpr const char* kErrorCaption = "Error!";

// The checks, questions and status lines of a run start and a device query.
constexpr const char* kClockIncorrect =
    "The given device clock frequency is incorrect.\nThe clock frequency must be between 3 and "
    "24 MHz.";
constexpr const char* kHexFileNotFound = "Unable to find the specified HEX-file.";
constexpr const char* kOverwriteQuestion =
    "The specified HEX-file already exists.\n Are you sure you want to overwrite it?";
constexpr const char* kReadLockQuestion =
    "The device has read lock enabled.\nAttempt to perform action anyway?";
constexpr const char* kAbortedReadLocked = "Aborted due to read-locked device.";
constexpr const char* kDeviceInfoObtained = "Device information successfully obtained!";
constexpr const char* kDeviceInfoFailed = "Unable to obtain device information!";

// The labels of the device information's two fields.
constexpr const char* kDeviceIdLabel = "Device ID:";
constexpr const char* kLockStatusLabel = "Lock Status:";

// The text of a KESTO_TEXT_* id, or null for an id that names none.
const char* runText(int id);

// The message for a run's result code; flashTest picks the flash test's column.
const char* resultMessage(uint32_t result, bool flashTest);

// The lock status field's two lines for the lock bits a device answered.
std::string lockStatusText(uint32_t lockBits);

// The device ID field: signature byte and device name.
std::string deviceIdText(uint32_t signature, const char* name);

}  // namespace kesto::dialog
