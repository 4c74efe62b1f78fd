// Writing a file the user names for output, as a program that saves a file is expected
// to: a regular file is replaced whole (a temporary beside it, renamed over it, so a
// failure keeps the old content) where its folder takes the temporary, and written in
// place as a plain open would where it does not; a FIFO or a character device
// (/dev/null) is written as it is opened. A file the user may not write is refused and
// kept, as opening it would be refused; a folder, a block device or a socket is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kesto::platform {

enum class OutputResult { kWritten, kNotOpened, kNotWritten };

// The data written to path (links followed, the link kept); mode is a new file's (less
// the umask). When not written, cause tells why in words.
OutputResult writeOutputFile(const std::string& path, const void* data, size_t size, mode_t mode,
                             std::string& cause);

}  // namespace kesto::platform
