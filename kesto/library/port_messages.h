// What the library's start and end tell the user, under one caption.
#pragma once

namespace kesto::library {

constexpr const char* kDriverErrorCaption = "Vantrel Parallel Port Driver Error";

constexpr const char* kAlreadyInUse =
    "The parallel port DLL is already in use in\nanother application which has to be closed "
    "before\nthis one can run. This application will now close.";

// %s: the driver file's path.
constexpr const char* kDriverFileMissing =
    "The required parallel port driver \"%s\" was not found.\nThe missing driver file was "
    "attempted restored/created by kesto.dll, but it was unsuccessful.\nMaybe the program has "
    "not been given the necessary write permissions? Alternatively you can try to restore "
    "that driver file manually from the installation files.";

// %s: the driver file's path.
constexpr const char* kUnableToLoad =
    "Unable to load the parallel port driver \"%s\".\nPossible reasons could be that it is "
    "already in use by another application, or that you lack the required privileges.";

constexpr const char* kUnableToRelease =
    "Unable to release the parallel port driver!\nSystem might behave erratically.";

}  // namespace kesto::library
