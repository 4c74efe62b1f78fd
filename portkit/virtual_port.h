// The virtual backend: up to three ports, LPT1 at 0x378, LPT2 at 0x278 and LPT3 at
// 0x3BC, each wired to its own device behind a state file (the QM4870 model, or a
// test device). Writes of the data and control registers reach the port's device
// with their times; reads of the status register come from it. Every access first
// takes the time its device asks for (the latency option), as on a real port. Each
// port is held exclusively across processes while open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "portkit/driver.h"
#include "vtarget/port_device.h"

namespace kesto::portkit {

// The base addresses of the virtual ports, LPT1 first.
constexpr uint16_t kVirtualBases[] = {0x378, 0x278, 0x3BC};

// Opens one port for each state file in stateFiles, separated by ':' (at most
// three), each with the options that apply to it (vtarget/port_options.h). A state
// file that another process holds is left out, as a held real port is, with a line
// in leftOut: its port keeps its number, with no address (0), so that the others keep
// theirs and no run meant for it reaches another device. Null, with the reason in
// error, when none or one of the names is empty, there are too many, a device refuses
// its state file or options, or a trace file is refused or cannot be opened; also
// when every port is left out (error then empty). Then no port is held. traceFiles
// (KESTO_VIRTUAL_TRACE, see trace_file.h) names one file that every port appends its
// accesses to, or one a port separated by ':' in the order of the state files, so
// that each port's lines can be told apart.
std::unique_ptr<Driver> openVirtualPort(const std::string& stateFiles, const std::string& options,
                                        std::vector<std::string>& leftOut, std::string& error,
                                        const std::string& traceFiles = "");

// The names of a list separated by ':' (KESTO_VIRTUAL_TARGET, KESTO_VIRTUAL_TRACE), in
// their order, empty ones kept.
std::vector<std::string> splitNames(const std::string& stateFiles);

// What the port asks for its device: vtarget::openDevice unless a test installs its
// own; an empty opener restores vtarget::openDevice.
using DeviceOpener = std::function<std::unique_ptr<vtarget::PortDevice>(
    const std::string& stateFile, const std::string& options, std::string& error)>;
void installDeviceOpener(DeviceOpener opener);

}  // namespace kesto::portkit
