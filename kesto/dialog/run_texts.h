// The texts a run and a device information query end with, shared by the dialog and
// the console programmer (through the C interface).
#pragma once

#include <cstdint>
#include <string>

namespace kesto::dialog {

constexpr const char* kNoContact = "Unable to contact a device on parallel port!";
constexpr const char* kCommunicationError = "Unknown error during communication with device!";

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
