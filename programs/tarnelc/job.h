// What a command line asks, readied before any device is touched: the HEX file read,
// checked and patched for the clock, or the read's output path checked.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/image.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/run_sink.h"

namespace tarnelc {

struct Job {
  Options options;
  Image image;  // program and verify: the file's image, only read by the runs
};

// Fills job; anything but kSuccess has told the sink why.
ExitCode prepareJob(const Options& options, RunSink& sink, Job& job);

}  // namespace tarnelc
