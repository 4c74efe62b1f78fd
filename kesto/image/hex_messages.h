// What the HEX reader and writer tell the user. In each text %s stands for the file
// name as it was passed in.
#pragma once

#include "platform/format_text.h"

namespace kesto::image {

inline constexpr char kHexNotFound[] = "The hexfile \"%s\" cannot be found!";
inline constexpr char kHexNotProper[] =
    "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.";
inline constexpr char kSrecNotProper[] =
    "Error parsing file \"%s\"!\nIt is not a proper S-record file.";
inline constexpr char kBinaryTooLarge[] =
    "The binary file \"%s\" does not fit below address 0x10000 from its offset.";
inline constexpr char kHexNoMemory[] = "There is not enough memory to load the hexfile \"%s\"!";
inline constexpr char kHexCannotOpenForWriting[] =
    "The hexfile \"%s\" cannot be opened for writing!";
inline constexpr char kHexNotWrittenCompletely[] =
    "The hexfile \"%s\" could not be written completely!";
inline constexpr char kInputUnreadable[] = "The input \"%s\" cannot be read!";
inline constexpr char kInputTooLong[] =
    "The input \"%s\" is longer than 64 MiB, more than any image file of the device can be.";
inline constexpr char kFileCannotOpenForWriting[] = "The file \"%s\" cannot be opened for writing!";
inline constexpr char kFileNotWrittenCompletely[] =
    "The file \"%s\" could not be written completely!";
inline constexpr char kSrecAboveSixteenBits[] =
    "The file \"%s\" cannot be written!\nThe image holds data above address 0xFFFF, which "
    "S1 records with 16-bit addresses cannot hold.";
inline constexpr char kHexAboveSixteenBits[] =
    "The hexfile \"%s\" cannot be written!\nThe image holds data above address 0xFFFF, "
    "which a HEX-file with 16-bit addresses cannot hold.";

// Shows the text in the task-modal "Vantrel SPI Programmer Error" box (OK button, no
// icon) and returns the button pressed. A cause (the system's error, in words) goes
// to standard error as "PATH: CAUSE", since the box's text does not tell it.
int showHexMessage(platform::NamedText text, const char* path, const char* cause = nullptr);

}  // namespace kesto::image
