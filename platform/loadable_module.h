// Shared objects opened at run time (the dialog's module, the station page's), and the
// folder of the object that holds a piece of code, so that a module is found beside it.
#pragma once

#include <string>
#include <vector>

namespace kesto::platform {

// The folder of the loaded object (shared library or program) that holds address,
// absolute and without links; empty when the loader knows of none.
std::string loadedObjectFolder(const void* address);

// Why the module at path would be mapped beyond its end, or empty when it would not: a
// file of the machine's ELF kind with a loadable segment that reaches past the file's
// end (a copy cut short) is mapped by the loader all the same, and the process dies of
// SIGBUS at the first touch of the missing part.
std::string moduleDamage(const std::string& path);

// Where a module file is looked for, in order: in folder beside the loaded object that
// holds anchor (wherever it was installed, staged or moved to), then in installedFolder.
std::vector<std::string> modulePaths(const void* anchor, const std::string& folder,
                                     const std::string& installedFolder, const std::string& file);

// The address of the exported symbol in the module at path, which is opened for the
// life of the process. Null when the module is damaged (moduleDamage), cannot be opened
// or lacks the symbol, with the reason in failure.
void* moduleSymbol(const std::string& path, const char* symbol, std::string& failure);

}  // namespace kesto::platform
