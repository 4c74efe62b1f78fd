#include "portkit/virtual_ftdi.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "portkit/virtual_port.h"
#include "vtarget/options.h"
#include "vtarget/port_options.h"
#include "vtarget/state_lock.h"
#include "vtarget/target.h"

namespace kesto::portkit {
namespace {

// libftdi1's answers for what the virtual adapters can fail at.
constexpr int kNoDevice = -3;
constexpr int kClaimFailed = -5;
constexpr int kUnavailable = -666;
constexpr unsigned char kBitmodeReset = 0x00;
constexpr unsigned char kBitmodeMpsse = 0x02;

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string serialOf(size_t index) {
  return kVirtualFtdiSerialPrefix + std::to_string(index + 1);
}

// Until the monotonic clock reaches untilNs: a sleep for the most of it, the rest spun,
// as a USB transfer holds up its caller.
void waitUntil(uint64_t untilNs) {
  constexpr uint64_t kSpinNs = 100'000;
  uint64_t now = platform::monotonicNs();
  if (untilNs > now + kSpinNs) {
    const uint64_t sleepNs = untilNs - now - kSpinNs;
    const timespec ts{static_cast<time_t>(sleepNs / 1'000'000'000),
                      static_cast<long>(sleepNs % 1'000'000'000)};
    nanosleep(&ts, nullptr);
  }
  while (platform::monotonicNs() < untilNs) {
  }
}

// One context's adapter once opened.
struct Open {
  size_t index = 0;
  std::unique_ptr<vtarget::StateLock> lock;  // when the adapter opened the device itself
  std::unique_ptr<vtarget::PortDevice> own;
  vtarget::PortDevice* device = nullptr;
  vtarget::UsbAdapterOptions usb;
  std::unique_ptr<vtarget::MpsseAdapter> engine;
  uint64_t transfers = 0;
  bool gone = false;
};

struct Context {
  std::string error;
  ftdi_interface interface = INTERFACE_ANY;
  std::unique_ptr<Open> open;
};

std::mutex mutex;
std::map<const ftdi_context*, std::unique_ptr<Context>> contexts;
std::map<std::string, VirtualFtdiFigures> figuresBySerial;

Context* contextOf(const ftdi_context* ftdi) {
  const std::lock_guard guard(mutex);
  const auto found = contexts.find(ftdi);
  return found != contexts.end() ? found->second.get() : nullptr;
}

int fail(Context& context, int code, std::string text) {
  context.error = std::move(text);
  return code;
}

VirtualFtdiFigures& figuresOf(size_t index) {
  return figuresBySerial[serialOf(index)];
}

// A transfer: false once the adapter is gone, which the transfer that reaches the
// usb_unplug count makes it.
bool transfer(Context& context) {
  Open& open = *context.open;
  if (!open.gone && open.usb.unplugAfter && open.transfers >= *open.usb.unplugAfter) {
    open.gone = true;
    open.engine->resetMode(platform::monotonicNs());
  }
  if (open.gone) {
    context.error = "USB device unavailable";
    return false;
  }
  ++open.transfers;
  return true;
}

ftdi_context* newContext() {
  auto* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  if (ftdi == nullptr) return nullptr;
  const std::lock_guard guard(mutex);
  contexts[ftdi] = std::make_unique<Context>();
  return ftdi;
}

void freeContext(ftdi_context* ftdi) {
  {
    const std::lock_guard guard(mutex);
    contexts.erase(ftdi);
  }
  std::free(ftdi);
}

int setInterface(ftdi_context* ftdi, ftdi_interface interface) {
  Context* context = contextOf(ftdi);
  if (context == nullptr) return -1;
  context->interface = interface;
  return 0;
}

int findAll(ftdi_context* ftdi, ftdi_device_list** list, int vendor, int product) {
  *list = nullptr;
  if (contextOf(ftdi) == nullptr) return -1;
  const bool any = vendor == 0 && product == 0;
  if (!any && (vendor != kVirtualFtdiVendor || product != kVirtualFtdiProduct)) return 0;
  const std::vector<std::string> files = splitNames(envText("KESTO_VIRTUAL_TARGET"));
  ftdi_device_list** tail = list;
  for (size_t i = 0; i < files.size(); ++i) {
    auto* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
    if (node == nullptr) return -3;
    // The node's device is the adapter's number, never looked into but by this table.
    node->dev = reinterpret_cast<libusb_device*>(static_cast<uintptr_t>(i + 1));
    *tail = node;
    tail = &node->next;
  }
  return static_cast<int>(files.size());
}

void freeList(ftdi_device_list** list) {
  for (ftdi_device_list* node = *list; node != nullptr;) {
    ftdi_device_list* next = node->next;
    std::free(node);
    node = next;
  }
  *list = nullptr;
}

void copyText(const std::string& text, char* into, int size) {
  if (into == nullptr || size <= 0) return;
  std::strncpy(into, text.c_str(), static_cast<size_t>(size) - 1);
  into[size - 1] = '\0';
}

size_t indexOf(libusb_device* device) {
  return static_cast<size_t>(reinterpret_cast<uintptr_t>(device)) - 1;
}

int strings(ftdi_context* ftdi, libusb_device* device, char* manufacturer, int manufacturerSize,
            char* description, int descriptionSize, char* serial, int serialSize) {
  if (contextOf(ftdi) == nullptr) return -1;
  copyText("kesto", manufacturer, manufacturerSize);
  copyText("Virtual FT232H", description, descriptionSize);
  copyText(serialOf(indexOf(device)), serial, serialSize);
  return 0;
}

int openDevice(ftdi_context* ftdi, libusb_device* device) {
  Context* context = contextOf(ftdi);
  if (context == nullptr) return -1;
  const std::vector<std::string> files = splitNames(envText("KESTO_VIRTUAL_TARGET"));
  const size_t index = indexOf(device);
  if (index >= files.size()) return fail(*context, kNoDevice, "USB device unavailable");
  if (context->interface != INTERFACE_ANY && context->interface != INTERFACE_A) {
    return fail(*context, kClaimFailed, "the virtual FT232H has interface A only");
  }
  auto open = std::make_unique<Open>();
  open->index = index;
  const std::string& file = files[index];
  if (vtarget::Target* target = vtarget::activeTarget(file)) {
    open->device = target;
    open->usb = target->options().usb;
  } else {
    std::string error;
    bool busy = false;
    std::string selected;
    vtarget::Options options;
    if (!vtarget::optionsForPort(envText("KESTO_VIRTUAL_OPTIONS"), static_cast<int>(index) + 1,
                                 static_cast<int>(files.size()), selected, error) ||
        !vtarget::parseOptions(selected, options, error)) {
      return fail(*context, kNoDevice, error);
    }
    open->lock = vtarget::lockState(file, error, busy);
    if (open->lock == nullptr) {
      return fail(*context, kClaimFailed,
                  busy ? "unable to claim usb device: held by another process" : error);
    }
    open->own = vtarget::openDevice(file, selected, error);
    if (open->own == nullptr) return fail(*context, kNoDevice, error);
    open->device = open->own.get();
    open->usb = options.usb;
  }
  if (open->usb.held) {
    return fail(*context, kClaimFailed,
                "unable to claim usb device. Make sure the default FTDI driver is not in use");
  }
  vtarget::MpsseWiring wiring;
  wiring.pullDowns = !open->usb.noPullDowns;
  open->engine = std::make_unique<vtarget::MpsseAdapter>(*open->device, wiring);
  {
    const std::lock_guard guard(mutex);
    figuresOf(index) = VirtualFtdiFigures{};
    figuresOf(index).driverGivenBack = ftdi->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE;
  }
  context->open = std::move(open);
  return 0;
}

int closeDevice(ftdi_context* ftdi) {
  Context* context = contextOf(ftdi);
  if (context == nullptr || !context->open) return -1;
  Open& open = *context->open;
  {
    const std::lock_guard guard(mutex);
    figuresOf(open.index).engine = open.engine->figures();
  }
  int result = 0;
  std::string error;
  if (open.own && !open.own->close(error)) result = fail(*context, -1, error);
  context->open.reset();
  return result;
}

int purge(ftdi_context* ftdi) {
  Context* context = contextOf(ftdi);
  if (context == nullptr || !context->open) return -1;
  uint8_t discard[256];
  uint64_t produced = 0;
  while (context->open->engine->read(discard, sizeof discard, produced) != 0) {
  }
  return 0;
}

int acceptSetting(ftdi_context* ftdi) {
  Context* context = contextOf(ftdi);
  return context != nullptr && context->open ? 0 : -1;
}

int setLatencyTimer(ftdi_context* ftdi, unsigned char) {
  return acceptSetting(ftdi);
}
int setChunk(ftdi_context* ftdi, unsigned int) {
  return acceptSetting(ftdi);
}

int setBitmode(ftdi_context* ftdi, unsigned char outputs, unsigned char mode) {
  Context* context = contextOf(ftdi);
  if (context == nullptr || !context->open) return -1;
  if (!transfer(*context)) return kUnavailable;
  Open& open = *context->open;
  if (mode == kBitmodeMpsse) {
    open.engine->enterMpsse(outputs, platform::monotonicNs());
  } else if (mode == kBitmodeReset) {
    open.engine->resetMode(platform::monotonicNs());
  } else {
    return fail(*context, -1, "the virtual adapter takes the MPSSE and reset modes only");
  }
  return 0;
}

int write(ftdi_context* ftdi, const unsigned char* bytes, int size) {
  Context* context = contextOf(ftdi);
  if (context == nullptr || !context->open) return -1;
  Open& open = *context->open;
  for (int done = 0; done < size;) {
    if (!transfer(*context)) return kUnavailable;
    const int chunk = std::min(size - done, static_cast<int>(open.usb.transferBytes));
    const uint64_t arrival = platform::monotonicNs() + open.usb.roundTripNs / 2;
    std::string error;
    const bool ran =
        open.engine->write(bytes + done, static_cast<size_t>(chunk), arrival, error);
    {
      const std::lock_guard guard(mutex);
      ++figuresOf(open.index).outTransfers;
      figuresOf(open.index).engine = open.engine->figures();
    }
    waitUntil(arrival);
    if (!ran) {
      // A stream the engine does not take is the cable's fault: said at once, loudly.
      std::fprintf(stderr, "virtual FTDI adapter %s: %s\n", serialOf(open.index).c_str(),
                   error.c_str());
      return fail(*context, -1, error);
    }
    done += chunk;
  }
  return size;
}

int read(ftdi_context* ftdi, unsigned char* bytes, int size) {
  Context* context = contextOf(ftdi);
  if (context == nullptr || !context->open) return -1;
  Open& open = *context->open;
  if (!transfer(*context)) return kUnavailable;
  const uint64_t start = platform::monotonicNs();
  const size_t most = std::min(static_cast<size_t>(std::max(size, 0)),
                               static_cast<size_t>(open.usb.transferBytes));
  uint64_t produced = 0;
  const size_t n = open.engine->read(bytes, most, produced);
  {
    const std::lock_guard guard(mutex);
    ++figuresOf(open.index).inTransfers;
  }
  waitUntil(std::max(start + open.usb.roundTripNs, produced + open.usb.roundTripNs / 2));
  return static_cast<int>(n);
}

const char* errorText(ftdi_context* ftdi) {
  Context* context = contextOf(ftdi);
  return context != nullptr ? context->error.c_str() : "no such context";
}

const FtdiCalls kVirtualCalls = {
    newContext, freeContext, setInterface, findAll,         freeList, strings,
    openDevice, closeDevice, purge,        setLatencyTimer, setBitmode, setChunk,
    setChunk,   write,       read,         errorText,
};

}  // namespace

const FtdiCalls& virtualFtdiCalls() {
  return kVirtualCalls;
}

bool virtualFtdiFigures(const std::string& serial, VirtualFtdiFigures& figures) {
  const std::lock_guard guard(mutex);
  const auto found = figuresBySerial.find(serial);
  if (found == figuresBySerial.end()) return false;
  figures = found->second;
  return true;
}

}  // namespace kesto::portkit
