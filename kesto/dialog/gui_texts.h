// The dialog's own texts; the run's texts and captions come from the run.
#pragma once

#include "kesto/run/run_texts.h"

namespace kesto::dialog::texts {

using namespace run::texts;

constexpr const char* kReady = "Ready.";
constexpr const char* kNoStartFile = "There is no file named \"%s\"";
constexpr const char* kNoDeviceInfo = "-";
constexpr const char* kExit = "Exit";
constexpr const char* kAbort = "Abort";

}  // namespace kesto::dialog::texts
