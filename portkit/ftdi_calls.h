// Every call the FTDI cable makes into libftdi1 goes through this table: the library's
// own, opened when the cable is first used (so that nothing else needs libftdi1 or
// libusb), or the virtual adapters' while KESTO_VIRTUAL_TARGET is set, so that no real
// adapter is touched then. The signatures are libftdi1's.
#pragma once

#include <ftdi.h>

#include <cstdint>
#include <string>

namespace kesto::portkit {

struct FtdiCalls {
  ftdi_context* (*newContext)();
  void (*freeContext)(ftdi_context* ftdi);
  int (*setInterface)(ftdi_context* ftdi, ftdi_interface interface);
  int (*findAll)(ftdi_context* ftdi, ftdi_device_list** list, int vendor, int product);
  void (*freeList)(ftdi_device_list** list);
  int (*strings)(ftdi_context* ftdi, libusb_device* device, char* manufacturer,
                 int manufacturerSize, char* description, int descriptionSize, char* serial,
                 int serialSize);
  int (*openDevice)(ftdi_context* ftdi, libusb_device* device);
  int (*close)(ftdi_context* ftdi);
  int (*purge)(ftdi_context* ftdi);
  int (*setLatencyTimer)(ftdi_context* ftdi, unsigned char latency);
  int (*setBitmode)(ftdi_context* ftdi, unsigned char outputs, unsigned char mode);
  int (*setReadChunk)(ftdi_context* ftdi, unsigned int size);
  int (*setWriteChunk)(ftdi_context* ftdi, unsigned int size);
  int (*write)(ftdi_context* ftdi, const unsigned char* bytes, int size);
  int (*read)(ftdi_context* ftdi, unsigned char* bytes, int size);
  const char* (*errorText)(ftdi_context* ftdi);
};

// The table for this process: the virtual adapters' when KESTO_VIRTUAL_TARGET is set,
// else libftdi1's. Null, with what to install in error, when libftdi1 is missing.
const FtdiCalls* ftdiCalls(std::string& error);

// Installs a table (tests); nullptr goes back to choosing as above.
void installFtdiCalls(const FtdiCalls* replacement);

// The shared object the real table comes from.
constexpr const char* kFtdiLibrary = "libftdi1.so.2";
constexpr const char* kFtdiPackage = "libftdi1-2";

}  // namespace kesto::portkit
