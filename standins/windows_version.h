// Which family of Windows the library takes itself to run on, and its system folder.
#pragma once

#include <cstdint>
#include <string>

namespace kesto::standins {

enum class WindowsFamily { kNt, kWin95 };

// As GetVersion: the top bit is set for the Windows 95 family, clear for NT.
uint32_t getVersion();
// NT unless a test asks for the other.
void setWindowsFamily(WindowsFamily family);

// The system folder (the system store), made when missing; empty when it cannot be,
// with errno telling why.
std::string systemDirectory();
// Where the system folder is or would be, made or not; empty when none can be named.
std::string systemLocation();

}  // namespace kesto::standins
