// Standard input, output and error that were closed when tarnelc started stay closed
// to what tarnelc does: each is held on /dev/null the other way round (input open for
// writing, output and error for reading), so that the log, a pipe or an image file
// never takes descriptor 0, 1 or 2 and gets what was meant for them, and a read or write
// there still fails as on a closed descriptor (EBADF).
#pragma once

namespace tarnelc {

void holdClosedStandardDescriptors();

}  // namespace tarnelc
