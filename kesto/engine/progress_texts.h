// The status texts a transaction reports, as the user reads them.
#pragma once

namespace kesto::engine {

constexpr const char* kCheckingForDevice = "Checking for device.";
constexpr const char* kReadingSignature = "Reading signature byte.";
constexpr const char* kSettingWriteCycleTime = "Setting write cycle time.";
constexpr const char* kErasingMemory = "Erasing Memory.";
constexpr const char* kProgrammingPage = "Programming Memory. (Page 0x%02X)";
constexpr const char* kPagePhase = "%s (Page 0x%02X).";  // with kVerifying or kReading
constexpr const char* kVerifying = "Verifying";
constexpr const char* kReading = "Reading";
constexpr const char* kWritingLockBits = "Writing lock bits";
constexpr const char* kReadingLockBits = "Reading lock bits.";

}  // namespace kesto::engine
