// Whole reads and writes on a descriptor that may be a pipe or a terminal: standard
// input read to its end within a bound, standard output written in full however many
// pieces the pipe takes it in.
#pragma once

#include <cstddef>
#include <string>

#include "platform/waiting.h"

namespace kesto::platform {

enum class WholeRead { kRead, kTooLong, kFailed, kStopped };

// Reads fd to its end into content. kTooLong as soon as more than limit bytes came (the
// rest is not read); kFailed with errno set when a read fails. With waiting, a wait for
// bytes not yet written is asked about while it lasts: kStopped when it is ended.
WholeRead readWhole(int fd, size_t limit, std::string& content, Waiting* waiting = nullptr);

// Writes all size bytes, going on after a signal or a short write; false with errno set.
bool writeWhole(int fd, const void* data, size_t size);

// True when fd is open for writing; else false with errno set (EBADF).
bool openForWriting(int fd);

}  // namespace kesto::platform
