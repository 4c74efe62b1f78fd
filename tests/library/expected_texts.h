// What the library's start and end show the user, spelled out as the user must read
// it, so that a slip in the library's own copy of a text shows.
#pragma once

#include <string>

#include "standins/message_box.h"

namespace kesto::test {

// The registration in the atom table.
inline const std::string kRegistrationName = "Vantrel parallel port utility DLL";

inline const std::string kDriverErrorCaption = "Vantrel Parallel Port Driver Error";

inline const std::string kAlreadyInUseText =
    "The parallel port DLL is already in use in\nanother application which has to be closed "
    "before\nthis one can run. This application will now close.";

// The driver file at path could be neither found nor written, for cause, in the one
// place that KESTO_ROOT names.
inline std::string driverFileMissingText(const std::string& path, const std::string& cause) {
  return "The required parallel port driver \"" + path +
         "\" was not found.\nIt could not be written there: " + cause +
         ".\nKESTO_ROOT names that place: let this user write there, or set KESTO_ROOT to a "
         "folder that this user may write to.";
}

inline std::string unableToLoadText(const std::string& path) {
  return "Unable to load the parallel port driver \"" + path +
         "\".\nPossible reasons could be that it is already in use by another application, or "
         "that you lack the required privileges.";
}

inline const std::string kUnableToReleaseText =
    "Unable to release the parallel port driver!\nSystem might behave erratically.";

// An OK button, no icon; task-modal or application-modal.
constexpr unsigned kTaskModalOk = standins::kMbOk | standins::kMbTaskModal;
constexpr unsigned kApplModalOk = standins::kMbOk | standins::kMbApplModal;

}  // namespace kesto::test
