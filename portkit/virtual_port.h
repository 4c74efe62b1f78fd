// The virtual backend: one port, LPT1 at 0x378, wired to the device behind a state
// file (the QM4870 model, or a test device). Writes of the data and control
// registers reach the device with their times; reads of the status register come
// from it. Every access can be traced to a file. The port is held exclusively across processes
// while open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "portkit/driver.h"
#include "vtarget/port_device.h"

namespace kesto::portkit {

constexpr uint16_t kVirtualBase = 0x378;

// Opens the port. Null, with the reason in error, when another process holds it, the
// device refuses the state file or the options, or the trace file (KESTO_VIRTUAL_TRACE,
// see trace_file.h; empty for none) cannot be opened.
std::unique_ptr<Driver> openVirtualPort(const std::string& stateFile, const std::string& options,
                                        std::string& error, const std::string& traceFile = "");

// What the port asks for its device: vtarget::openDevice unless a test installs its
// own; an empty opener restores vtarget::openDevice.
using DeviceOpener = std::function<std::unique_ptr<vtarget::PortDevice>(
    const std::string& stateFile, const std::string& options, std::string& error)>;
void installDeviceOpener(DeviceOpener opener);

}  // namespace kesto::portkit
