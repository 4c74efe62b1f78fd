// The texts of a run: the captions of its boxes, its questions, its status lines and
// the message each result code ends with. Every front end shows these.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/format_text.h"

namespace kesto::run::texts {

constexpr const char* kInputError = "Input Error!";
constexpr const char* kDeviceError = "Device Error!";
constexpr const char* kError = "Error!";

constexpr const char* kBadClock =
    "The given device clock frequency is incorrect.\nThe clock frequency must be between 3 and "
    "24 MHz.";
constexpr const char* kNoHexFile = "Unable to find the specified HEX-file.";
constexpr const char* kNoAction = "No action is selected!";
// In the texts below about the run's image file, %s is the file as fileCalled names it.
constexpr const char* kCannotBeWritten = "The %s cannot be written: ";
constexpr const char* kOverwrite =
    "The specified HEX-file already exists.\n Are you sure you want to overwrite it?";
constexpr const char* kEmptyImageFile = "The %s holds no data.";
constexpr const char* kEmptyImageFileQuestion =
    "The %s holds no data: programming only erases the device, verifying checks "
    "nothing.\nGo on anyway?";
constexpr const char* kAboveFlash =
    "The %s holds data at 0x%04X, above the device's flash (0x0000 to 0x%04X).";
constexpr const char* kReadLocked =
    "The device has read lock enabled.\nAttempt to perform action anyway?";
constexpr const char* kReadLockRefused = "Aborted due to read-locked device.";
constexpr const char* kReadLockedZeros =
    "The device is read-protected and answered only zeros, which are not its program; the "
    "%s was not written.";
constexpr const char* kReadLockedVerify =
    "The device is read-protected and answered only zeros, which are not its program; the "
    "verify compared nothing.";
constexpr const char* kUnknownDevice =
    "The device's signature %02X names no known device; it was left as it is.";
constexpr const char* kNoSuchPort = "There is no parallel port LPT%d.";
constexpr const char* kOffsetNotBinary =
    "An offset places only a binary file, and \"%s\" is not one.";
constexpr const char* kOffsetOutsideFlash =
    "The offset 0x%X lies outside the flash, which ends at 0x%X.";
constexpr const char* kBadLockFlags = "The lock flags %d are not lock flags (0 to %d).";
constexpr const char* kBadPasses = "The flash test's random passes are 0 to %d, not %d.";
constexpr const char* kUnknownFormat = "The request names no file format the library reads.";
constexpr const char* kNoContact = "Unable to contact a device on parallel port!";
// What the silence of a device that gave no echo looked like.
constexpr const char* kNoEchoAtAll =
    "No echo at all: the device's data line stayed at one level (no device, no power, no "
    "cable, or another port?)";
constexpr const char* kEchoOutOfStep =
    "An echo out of step: the device echoed, but never at its place in the answer (a clock "
    "edge lost or added on the way: a long or noisy cable, a clock too fast?)";
constexpr const char* kNoEchoInNoise =
    "Answers without an echo: the device's data line changed but never echoed (noisy or "
    "crossed lines?)";
constexpr const char* kCommunicationError = "Unknown error during communication with device!";
constexpr const char* kDeviceInfoObtained = "Device information successfully obtained!";
constexpr const char* kDeviceInfoFailed = "Unable to obtain device information!";
constexpr const char* kImageNotWritten = "Device read, but the %s could not be written!";
constexpr const char* kNoMemory = "Not enough memory for the run!";
constexpr const char* kSerialNeedsProgramming = "A serial number is written only by programming.";
constexpr const char* kSerialPlace = "The serial number cannot be written: %s.";
constexpr const char* kSerialFile = "The serial number file \"%s\" cannot be used: ";
constexpr const char* kSerialOverData =
    "The %s holds data at 0x%04X to 0x%04X, where the serial number goes.";
constexpr const char* kSerialTooLong = "The serial number %llu does not fit in its %u %s.";
// A stop while the run waited on something outside it.
constexpr const char* kStoppedWaitingForInput =
    "Stopped while waiting for standard input: the device was not touched.";
constexpr const char* kStoppedWaitingForSerial =
    "Stopped while waiting for the serial number file: the device was not changed.";
constexpr const char* kSerialNotReturned =
    "The serial number %llu could not be given back to \"%s\" (it stays unused): ";

constexpr const char* kStoreNeedsSeries =
    "A serial number from the store needs the name of its series.";
constexpr const char* kStoreUnusable = "The store %s cannot be used: ";
constexpr const char* kStoreNoNumber = "The store %s cannot give a serial number: ";
constexpr const char* kStoreSpooled = "The store %s cannot be written (";
constexpr const char* kStoreLost = "The board's record is lost: the store %s cannot be written: ";
constexpr const char* kStoreReclaimedUsed =
    "Serial number %llu, left taken by this station, is used: its board passed.";
constexpr const char* kStoreReclaimedFree =
    "Serial number %llu, left taken by this station, is given back: its board was interrupted.";

// The message for a run's result code; flashTest picks the flash test's column.
const char* resultMessage(uint32_t result, bool flashTest);

// The lock status's two lines for the lock bits a device answered.
std::array<std::string, 2> lockStatusLines(uint32_t lockBits);

// The device ID: signature byte and device name.
std::string deviceIdText(uint32_t signature, const std::string& name);

constexpr const char* kWrittenAgainstName = "The %s is written as %s, which its name does not tell.";
constexpr const char* kSpansNotReadBack = "The file's bytes could not be read back: ";

// The run's image file as the texts name it: its format's noun and its name in quotes
// ("S-record file \"x.srec\"").
std::string fileCalled(int format, const std::string& name);

// A text above with its "%s" replaced by the name.
std::string withName(platform::NamedText text, const std::string& name);

}  // namespace kesto::run::texts
