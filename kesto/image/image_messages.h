// What the image file readers and writers tell the user. In each text %s stands for the
// file name as it was passed in; the Intel HEX texts are those of the HEX reader and
// writer's own boxes.
#pragma once

#include <string>

#include "platform/format_text.h"

namespace kesto::image {

// The caption of every box the readers and writers show.
inline constexpr char kImageFileCaption[] = "Vantrel SPI Programmer Error";

inline constexpr char kHexNotFound[] = "The hexfile \"%s\" cannot be found!";
inline constexpr char kHexNotProper[] =
    "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.";
inline constexpr char kHexPastSixteenBits[] =
    "The hexfile \"%s\" cannot be loaded!\nIts extended address records (02, 04) put data past "
    "0xFFFF, where no 16-bit address reaches.";
inline constexpr char kHexNoMemory[] = "There is not enough memory to load the hexfile \"%s\"!";
inline constexpr char kHexCannotOpenForWriting[] =
    "The hexfile \"%s\" cannot be opened for writing!";
inline constexpr char kHexNotWrittenCompletely[] =
    "The hexfile \"%s\" could not be written completely!";
inline constexpr char kHexAboveSixteenBits[] =
    "The hexfile \"%s\" cannot be written!\nThe image holds data above address 0xFFFF, "
    "which a HEX-file with 16-bit addresses cannot hold.";

inline constexpr char kSrecNotFound[] = "The S-record file \"%s\" cannot be found!";
inline constexpr char kSrecNotProper[] =
    "Error parsing S-record file \"%s\"!\nIt is not a proper S-record file.";
inline constexpr char kSrecPastSixteenBits[] =
    "The S-record file \"%s\" cannot be loaded!\nIt puts data past 0xFFFF, where no 16-bit "
    "address reaches.";
inline constexpr char kSrecNoMemory[] =
    "There is not enough memory to load the S-record file \"%s\"!";
inline constexpr char kSrecCannotOpenForWriting[] =
    "The S-record file \"%s\" cannot be opened for writing!";
inline constexpr char kSrecNotWrittenCompletely[] =
    "The S-record file \"%s\" could not be written completely!";
inline constexpr char kSrecAboveSixteenBits[] =
    "The S-record file \"%s\" cannot be written!\nThe image holds data above address 0xFFFF, "
    "which S1 records with 16-bit addresses cannot hold.";

inline constexpr char kBinaryNotFound[] = "The binary file \"%s\" cannot be found!";
inline constexpr char kBinaryNotProper[] = "The binary file \"%s\" cannot be read!";
inline constexpr char kBinaryTooLarge[] =
    "The binary file \"%s\" does not fit below address 0x10000 from its offset.";
inline constexpr char kBinaryNoMemory[] =
    "There is not enough memory to load the binary file \"%s\"!";
inline constexpr char kBinaryCannotOpenForWriting[] =
    "The binary file \"%s\" cannot be opened for writing!";
inline constexpr char kBinaryNotWrittenCompletely[] =
    "The binary file \"%s\" could not be written completely!";

// Files that are no image of a format the readers know.
inline constexpr char kElfFile[] =
    "The file \"%s\" is an ELF object file, not an image file: convert it with objcopy -O ihex.";
inline constexpr char kFormatUnknown[] =
    "Cannot tell the format of \"%s\": it reads as neither Intel HEX nor S-record text, and only "
    "a file named .bin is taken as raw binary.";
// The file's name, then the format its text reads as.
inline constexpr char kBinaryReadsAsText[] =
    "The binary file \"%s\" reads as %s text: its characters are programmed as bytes.";
inline constexpr char kInputUnreadable[] = "The input \"%s\" cannot be read!";
inline constexpr char kInputTooLong[] =
    "The input \"%s\" is longer than 64 MiB, more than any image file of the device can be.";
inline constexpr char kFolderNotImage[] = "\"%s\" is a folder, not an image file.";

// Shows the text in the task-modal "Vantrel SPI Programmer Error" box (OK button, no
// icon) and returns the button pressed. A detail (where and why, or the system's
// cause, after the file's name) then goes to standard error, since the box does not
// tell it.
int showImageMessage(const std::string& text, const std::string& detail = {});

}  // namespace kesto::image
