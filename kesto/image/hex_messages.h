// What the HEX reader and writer tell the user. In each text %s stands for the file
// name as it was passed in.
#pragma once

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
inline constexpr char kHexAboveSixteenBits[] =
    "The hexfile \"%s\" cannot be written!\nThe image holds data above address 0xFFFF, "
    "which a HEX-file with 16-bit addresses cannot hold.";

// Shows the text in the task-modal "Vantrel SPI Programmer Error" box (OK button, no
// icon) and returns the button pressed. A cause (the system's error, in words) goes
// to standard error as "PATH: CAUSE", since the box's text does not tell it.
int showHexMessage(const char* text, const char* path, const char* cause = nullptr);

}  // namespace kesto::image
