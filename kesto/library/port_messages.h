// What the library's start and end tell the user, under one caption.
#pragma once

#include "platform/format_text.h"

namespace kesto::library {

constexpr const char* kDriverErrorCaption = "Vantrel Parallel Port Driver Error";

constexpr const char* kAlreadyInUse =
    "The parallel port DLL is already in use in\nanother application which has to be closed "
    "before\nthis one can run. This application will now close.";

// The driver file that could be neither found nor written: its best place, then why it
// could not be put there, then each other place tried with its cause, then the way out.
constexpr platform::NamedText kDriverFileMissing =
    "The required parallel port driver \"%s\" was not found.";
constexpr const char* kDriverNotWritten = "\nIt could not be written there: ";
constexpr platform::NamedText kDriverNotWrittenElsewhere = "\nNor could it be written to \"%s\": ";
constexpr const char* kSetKestoRoot =
    "\nSet KESTO_ROOT to a folder that this user may write to, and the driver file is kept "
    "there.";
constexpr const char* kKestoRootUnwritable =
    "\nKESTO_ROOT names that place: let this user write there, or set KESTO_ROOT to a folder "
    "that this user may write to.";

// %s: the driver file's path.
constexpr const char* kUnableToLoad =
    "Unable to load the parallel port driver \"%s\".\nPossible reasons could be that it is "
    "already in use by another application, or that you lack the required privileges.";

constexpr const char* kUnableToRelease =
    "Unable to release the parallel port driver!\nSystem might behave erratically.";

}  // namespace kesto::library
