// What tarnelc writes to standard output must reach it: a full disk, /dev/full or a
// closed pipe lose it at a flush or at the close, and a run that lost its status lines
// must not exit as if it had not.
#pragma once

#include <cstdio>
#include <string>

#include "programs/tarnelc/exit_codes.h"

namespace tarnelc {

// Flushes stream; when standard output fails, the first reason is kept for
// checkOutput, since the stream itself keeps only that something failed.
void flushStream(std::FILE* stream);

// Writes text to standard output, keeping the reason when some of it is lost there.
void writeOutput(const std::string& text);

// The end of every run: flushes and closes standard output. When some of it was lost,
// says why on stderr and returns failure, or code when that already tells of a
// failure; else code.
ExitCode checkOutput(ExitCode code, ExitCode failure);

}  // namespace tarnelc
