// Which family of Windows the library takes itself to run on, and its system folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stores.h"

namespace kesto::standins {

enum class WindowsFamily { kNt, kWin95 };

// As GetVersion: the top bit is set for the Windows 95 family, clear for NT.
uint32_t getVersion();
// NT unless a test asks for the other.
void setWindowsFamily(WindowsFamily family);

// The system folder: the first of the system store's places, made when missing, that
// keep accepts; empty when none does, with passed naming every place tried and why not.
std::string systemDirectory(const platform::PlaceCheck& keep,
                            std::vector<platform::PlacePassed>& passed);

}  // namespace kesto::standins
