// Opening a file the user named for reading, telling why a path is not a file that
// can be read or replaced, and whether a path still names an open file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace kesto::platform {

// "is a directory", "is a character device", ...: why a file of this type is not a
// regular file.
std::string notRegularCause(mode_t mode);

// Why a file could not be written at path, or empty when it could: the writer puts a
// temporary file beside it and renames it over the old one, through a link to the
// link's target ("it is a folder", "folder /x: Permission denied", "no file is named"
// for an empty path, ...).
std::string replaceProblem(const std::string& path);

// Why a file the user names for output could not be written at path, or empty when it
// could (links followed): a regular file, a FIFO or a character device (/dev/null) the
// user may write, or a new file in a folder that takes one. A file the user may not
// write is refused as opening it would be refused, even where its folder would let it
// be replaced.
std::string outputProblem(const std::string& path);

// True when path still names the file behind fd (links followed or not).
bool pathNamesFile(const std::string& path, int fd, bool followLinks);

// The file at path opened for reading when it is a regular file or a FIFO (links
// followed). Null otherwise, with the cause in words: the system error, or the kind
// of file; a device is never opened.
std::FILE* openInputFile(const std::string& path, std::string& cause);

}  // namespace kesto::platform
