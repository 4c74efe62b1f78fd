// State the library's exports share: whether kestoInit has opened the driver.
#pragma once

namespace kesto::library {

// True from a successful kestoInit to a successful kestoRelease.
bool driverReady();

// The registration's name in the atom table.
constexpr const char* kRegistrationAtom = "Vantrel parallel port utility DLL";

}  // namespace kesto::library
