#include "portkit/ftdi_calls.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/loadable_module.h"
#include "portkit/virtual_ftdi.h"

namespace kesto::portkit {
namespace {

std::atomic<const FtdiCalls*> installed{nullptr};

// Each of libftdi1's functions the table needs, by name, into its slot.
template <typename Function>
bool take(const char* name, Function& slot, std::string& error) {
  std::string failure;
  void* address = platform::moduleSymbol(kFtdiLibrary, name, failure);
  if (address == nullptr) {
    if (error.empty()) error = failure;
    return false;
  }
  slot = reinterpret_cast<Function>(address);
  return true;
}

// Opened once, on the first use of the cable; the loader's answer is kept.
const FtdiCalls* libraryCalls(std::string& error) {
  static std::once_flag once;
  static FtdiCalls calls{};
  static bool opened = false;
  static std::string failure;
  std::call_once(once, [] {
    opened = take("ftdi_new", calls.newContext, failure) &&
             take("ftdi_free", calls.freeContext, failure) &&
             take("ftdi_set_interface", calls.setInterface, failure) &&
             take("ftdi_usb_find_all", calls.findAll, failure) &&
             take("ftdi_list_free", calls.freeList, failure) &&
             take("ftdi_usb_get_strings", calls.strings, failure) &&
             take("ftdi_usb_open_dev", calls.openDevice, failure) &&
             take("ftdi_usb_close", calls.close, failure) &&
             take("ftdi_tcioflush", calls.purge, failure) &&
             take("ftdi_set_latency_timer", calls.setLatencyTimer, failure) &&
             take("ftdi_set_bitmode", calls.setBitmode, failure) &&
             take("ftdi_read_data_set_chunksize", calls.setReadChunk, failure) &&
             take("ftdi_write_data_set_chunksize", calls.setWriteChunk, failure) &&
             take("ftdi_write_data", calls.write, failure) &&
             take("ftdi_read_data", calls.read, failure) &&
             take("ftdi_get_error_string", calls.errorText, failure);
  });
  if (opened) return &calls;
  error = std::string("the FTDI cable needs ") + kFtdiLibrary + " (install " + kFtdiPackage +
          "): " + failure;
  return nullptr;
}

}  // namespace

const FtdiCalls* ftdiCalls(std::string& error) {
  if (const FtdiCalls* calls = installed.load()) return calls;
  const char* virtualTarget = std::getenv("KESTO_VIRTUAL_TARGET");
  if (virtualTarget != nullptr) return &virtualFtdiCalls();
  return libraryCalls(error);
}

void installFtdiCalls(const FtdiCalls* replacement) {
  installed.store(replacement);
}

}  // namespace kesto::portkit
