#include "kesto/engine/ftdi_link.h"

#include <algorithm>

#include "kesto/engine/spi_link.h"
#include "kesto/kesto.h"
#include "platform/clock.h"

namespace kesto::engine {
namespace {

// MPSSE commands the link sends.
constexpr uint8_t kSetLow = 0x80;
constexpr uint8_t kGetLow = 0x81;
constexpr uint8_t kLoopbackOff = 0x85;
constexpr uint8_t kDivisor = 0x86;
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kDivideBy5Off = 0x8A;
constexpr uint8_t kThreePhaseOff = 0x8D;
constexpr uint8_t kClockBits = 0x8E;
constexpr uint8_t kClockBytes = 0x8F;
constexpr uint8_t kAdaptiveOff = 0x97;
constexpr uint8_t kSyncProbe = 0xAA;
constexpr uint8_t kBadCommand = 0xFA;
// SPI mode 0, most significant bit first: bytes out, bytes out and in, bits out and in.
constexpr uint8_t kBytesOut = 0x11;
constexpr uint8_t kBytesOutIn = 0x31;
constexpr uint8_t kBitsOutIn = 0x33;

constexpr unsigned char kBitmodeReset = 0x00;
constexpr unsigned char kBitmodeMpsse = 0x02;

// The engine's clock with divide-by-5 off: SCK = 30 MHz / (divisor + 1).
constexpr uint32_t kEngineHalfHz = kFtdiMaxSpiHz;
// The clock-low half of data bit 24 lasts at least this long: as a slow clock for that
// bit, one of at most 50 kHz.
constexpr uint64_t kReadDelayNs = 10'000;
constexpr uint32_t kReadDelayHz = static_cast<uint32_t>(1'000'000'000 / (2 * kReadDelayNs));
// A bound of 0 (or a device clock below 8 Hz) runs at this rate, as on the other links.
constexpr uint32_t kZeroSpiClockHz = 1000;
// Answers of one flush stay within the smallest adapter's receive buffer (1 KiB, the
// FT232H's), so that the engine never stalls on a full buffer while the host writes.
constexpr size_t kMaxAnswerBytes = 768;
// The engine's time one flush queues at most, so that a USB write never waits long on
// the engine and a stop or an unplugged adapter is seen soon.
constexpr uint64_t kMaxRunNs = 100'000'000;
// How long SCK is let go before its level is read, at the divisor for 1 MHz: long
// enough for a pin that only the chip's pull-up holds to have risen.
constexpr uint64_t kSckSettleNs = 100'000;
constexpr uint16_t kSettleDivisor = 29;
// Reads that come back empty in a row before the adapter counts as gone.
constexpr int kIdleReads = 2000;
constexpr unsigned kChunkBytes = 65536;

uint16_t divisorFor(uint32_t hz) {
  const uint32_t d = (kEngineHalfHz + hz - 1) / hz;
  return static_cast<uint16_t>(std::clamp<uint32_t>(d, 1, 65536) - 1);
}

// SCK periods at divisor d that last at least ns: a period is (d + 1) / 30 MHz.
uint64_t periodsFor(uint64_t ns, uint16_t d) {
  const uint64_t hundredthsOfPeriod = (uint64_t{d} + 1) * 100;
  return (ns * 3 + hundredthsOfPeriod - 1) / hundredthsOfPeriod;
}

uint64_t periodNs(uint16_t d) {
  return ((uint64_t{d} + 1) * 100 + 2) / 3;
}

ftdi_interface interfaceOf(char letter) {
  switch (letter) {
    case 'B':
      return INTERFACE_B;
    case 'C':
      return INTERFACE_C;
    case 'D':
      return INTERFACE_D;
    default:
      return INTERFACE_A;
  }
}

std::string kindOf(int vendor, int product) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
  return text;
}

// The adapters of a kind, each with its list node for opening.
struct Found {
  std::vector<FtdiAdapter> adapters;
  std::vector<libusb_device*> devices;
};

bool find(const portkit::FtdiCalls& calls, ftdi_context* ftdi, int vendor, int product,
          ftdi_device_list*& list, Found& found, std::string& error) {
  const int count = calls.findAll(ftdi, &list, vendor, product);
  if (count < 0) {
    error = "FTDI adapters cannot be listed: " + std::string(calls.errorText(ftdi));
    return false;
  }
  for (ftdi_device_list* node = list; node != nullptr; node = node->next) {
    char serial[128] = "";
    char description[128] = "";
    calls.strings(ftdi, node->dev, nullptr, 0, description, sizeof description, serial,
                  sizeof serial);
    found.adapters.push_back({serial, description});
    found.devices.push_back(node->dev);
  }
  return true;
}

std::string serialList(const std::vector<FtdiAdapter>& adapters) {
  std::string list;
  for (const FtdiAdapter& a : adapters) {
    list += (list.empty() ? "" : ", ") + (a.serial.empty() ? "(no serial)" : a.serial);
  }
  return list;
}

// libftdi1's answer to an open, as what the user can do about it.
std::string openProblem(int code, const std::string& text) {
  if (code == -4 || code == -8) {
    return text + " (permission denied? the udev rule gives the plugdev group the adapter: "
                  "add yourself to it and plug the adapter in again)";
  }
  if (code == -5) return text + " (another program holds the adapter)";
  return text;
}

}  // namespace

bool listFtdiAdapters(int vendor, int product, std::vector<FtdiAdapter>& found,
                      std::string& error) {
  const portkit::FtdiCalls* calls = portkit::ftdiCalls(error);
  if (calls == nullptr) return false;
  ftdi_context* ftdi = calls->newContext();
  if (ftdi == nullptr) {
    error = "libftdi1 could not make a context";
    return false;
  }
  ftdi_device_list* list = nullptr;
  Found all;
  const bool listed = find(*calls, ftdi, vendor, product, list, all, error);
  calls->freeList(&list);
  calls->freeContext(ftdi);
  found = all.adapters;
  return listed;
}

std::unique_ptr<FtdiLink> FtdiLink::open(const FtdiCable& cable, std::string& error) {
  const portkit::FtdiCalls* calls = portkit::ftdiCalls(error);
  if (calls == nullptr) return nullptr;
  ftdi_context* ftdi = calls->newContext();
  if (ftdi == nullptr) {
    error = "libftdi1 could not make a context";
    return nullptr;
  }
  const auto giveUp = [&](std::string why) {
    error = std::move(why);
    calls->freeContext(ftdi);
    return nullptr;
  };
  // The kernel's ftdi_sio lets the adapter go for the run and has it back at the close.
  ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  const std::string kind = kindOf(cable.vendor, cable.product);
  if (calls->setInterface(ftdi, interfaceOf(cable.interface)) < 0) {
    return giveUp("FTDI adapter " + kind + ": no interface " + cable.interface);
  }
  ftdi_device_list* list = nullptr;
  Found found;
  if (!find(*calls, ftdi, cable.vendor, cable.product, list, found, error)) {
    calls->freeList(&list);
    return giveUp(error);
  }
  size_t chosen = found.adapters.size();
  for (size_t i = 0; i < found.adapters.size(); ++i) {
    if (cable.serial.empty() || found.adapters[i].serial == cable.serial) {
      if (chosen != found.adapters.size()) break;
      chosen = i;
    }
  }
  std::string problem;
  if (found.adapters.empty()) {
    problem = "no FTDI adapter " + kind + " found; --doctor lists what is there";
  } else if (chosen == found.adapters.size()) {
    problem = "no FTDI adapter " + kind + " has the serial number " + cable.serial +
              " (there: " + serialList(found.adapters) + ")";
  } else if (cable.serial.empty() && found.adapters.size() > 1) {
    problem = std::to_string(found.adapters.size()) + " FTDI adapters " + kind + " found (" +
              serialList(found.adapters) + "); name one with serial=S in --cable";
  }
  const int opened = problem.empty() ? calls->openDevice(ftdi, found.devices[chosen]) : 0;
  calls->freeList(&list);
  if (!problem.empty()) return giveUp(problem);
  const std::string serial = found.adapters[chosen].serial;
  if (opened < 0) {
    return giveUp("FTDI adapter " + kind + " " + serial + " cannot be opened: " +
                  openProblem(opened, calls->errorText(ftdi)));
  }
  std::unique_ptr<FtdiLink> link(new FtdiLink(*calls, ftdi, cable, serial));
  // A clean start: nothing left over in the adapter's buffers, then MPSSE mode with
  // every pin an input until the first pin command sets levels and directions together
  // (no glitch on reset), and a bad command whose echo shows that the engine answers in
  // step.
  const bool ready = calls->purge(ftdi) >= 0 && calls->setReadChunk(ftdi, kChunkBytes) >= 0 &&
                     calls->setWriteChunk(ftdi, kChunkBytes) >= 0 &&
                     calls->setLatencyTimer(ftdi, 1) >= 0 &&
                     calls->setBitmode(ftdi, 0, kBitmodeReset) >= 0 &&
                     calls->setBitmode(ftdi, 0, kBitmodeMpsse) >= 0;
  uint8_t echo[2] = {};
  if (!ready || !link->send({kSyncProbe}) || !link->receive(echo, 2) || echo[0] != kBadCommand ||
      echo[1] != kSyncProbe) {
    error = "FTDI adapter " + kind + " " + serial + " does not answer in MPSSE mode" +
            (link->failure_.empty() ? "" : ": " + link->failure_);
    return nullptr;
  }
  // Whether the cable holds SCK low while the engine lets it go, read after it has had
  // time to rise.
  link->commands_ = {kDivideBy5Off, kAdaptiveOff, kThreePhaseOff, kLoopbackOff};
  link->pins(true);
  link->divisor(kSettleDivisor);
  link->letSckGo();
  link->clockFor(kSckSettleNs, kSettleDivisor);
  link->run();
  link->adapterWaits_ = (link->lastPins_ & link->sck_) == 0;
  link->pins(true);
  link->run();
  if (!link->failure_.empty()) {
    error = "FTDI adapter " + kind + " " + serial + ": " + link->failure_;
    return nullptr;
  }
  return link;
}

FtdiLink::FtdiLink(const portkit::FtdiCalls& calls, ftdi_context* ftdi, const FtdiCable& cable,
                   std::string serial)
    : calls_(calls),
      ftdi_(ftdi),
      sck_(static_cast<uint8_t>(1u << cable.sckPin)),
      mosi_(static_cast<uint8_t>(1u << cable.mosiPin)),
      miso_(static_cast<uint8_t>(1u << cable.misoPin)),
      reset_(static_cast<uint8_t>(1u << cable.resetPin)),
      serial_(std::move(serial)) {}

FtdiLink::~FtdiLink() {
  calls_.close(ftdi_);
  calls_.freeContext(ftdi_);
}

uint32_t FtdiLink::cableMaxSpiHz() const {
  return kEngineHalfHz;
}

void FtdiLink::calibrate(float clockHz, uint32_t maxSpiHz) {
  uint32_t hz = std::min(spiClockHz(clockHz, maxSpiHz), kEngineHalfHz);
  if (hz == 0) hz = kZeroSpiClockHz;
  divisor_ = divisorFor(hz);
  spiHz_ = kEngineHalfHz / (uint32_t{divisor_} + 1);
  readDivisor_ = std::max(divisor_, divisorFor(kReadDelayHz));
}

void FtdiLink::pins(bool reset) {
  commands_.insert(commands_.end(),
                   {kSetLow, static_cast<uint8_t>(reset ? reset_ : 0),
                    static_cast<uint8_t>(sck_ | mosi_ | reset_)});
}

void FtdiLink::divisor(uint16_t value) {
  commands_.insert(commands_.end(),
                   {kDivisor, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void FtdiLink::letSckGo() {
  commands_.insert(commands_.end(),
                   {kSetLow, reset_, static_cast<uint8_t>(mosi_ | reset_)});
}

void FtdiLink::clockFor(uint64_t ns, uint16_t d) {
  for (uint64_t periods = periodsFor(ns, d); periods > 0;) {
    if (periods >= 8) {
      const uint64_t bytes = std::min<uint64_t>(periods / 8, 65536);
      commands_.insert(commands_.end(), {kClockBytes, static_cast<uint8_t>(bytes - 1),
                                         static_cast<uint8_t>((bytes - 1) >> 8)});
      periods -= bytes * 8;
    } else {
      commands_.insert(commands_.end(), {kClockBits, static_cast<uint8_t>(periods - 1)});
      periods = 0;
    }
  }
}

// Kept in the adapter, the wait goes out with the words before and after it: SCK lies
// low, let go, while the engine clocks for the wait's length. SCK and MOSI are driven
// again, as they were, before the next word.
void FtdiLink::waitUs(uint32_t microseconds) {
  if (!adapterWaits_) {
    Link::waitUs(microseconds);
    return;
  }
  const uint64_t ns = uint64_t{microseconds} * 1000;
  if (queuedNs_ + ns > kMaxRunNs) run();
  letSckGo();
  clockFor(ns, divisor_);
  pins(true);
  queuedNs_ += ns;
}

void FtdiLink::hold() {
  divisor(divisor_);
  pins(true);
  run();
}

// The pulse's edges are the adapter's; each wait starts once the adapter has run the
// edge before it.
void FtdiLink::resetIntoProgramming() {
  pins(false);
  run();
  kestoWaitAtLeast(200);
  pins(true);
  run();
  kestoWaitAtLeast(1);
}

void FtdiLink::extraPulse() {
  commands_.insert(commands_.end(), {kClockBits, 0});
}

uint32_t FtdiLink::exchange(uint32_t word, bool carriesData) {
  uint32_t answer = 0;
  queue(word, carriesData, &answer);
  run();
  return answer;
}

// A data word's answer carries what a data instruction answers with: its last byte.
// The 24 bits before it go out unread; then the read delay with SCK low, kept by the
// adapter (SCK let go while the engine clocks) or as the clock-low half of bit 24 on the
// slow clock.
void FtdiLink::queue(uint32_t word, bool carriesData, uint32_t* answer) {
  const size_t bytes = carriesData ? (adapterWaits_ ? 1 : 2) : (answer != nullptr ? 4 : 0);
  const uint64_t delayNs = adapterWaits_ ? kReadDelayNs : periodNs(readDivisor_);
  const uint64_t ns = 32 * periodNs(divisor_) + (carriesData ? delayNs : 0);
  if (answerBytes_ + bytes > kMaxAnswerBytes || queuedNs_ + ns > kMaxRunNs) run();
  const auto b = [&](int n) { return static_cast<uint8_t>(word >> (24 - 8 * n)); };
  if (carriesData && adapterWaits_) {
    commands_.insert(commands_.end(), {kBytesOut, 2, 0, b(0), b(1), b(2)});
    letSckGo();
    clockFor(kReadDelayNs, divisor_);
    pins(true);
    commands_.insert(commands_.end(), {kBytesOutIn, 0, 0, b(3)});
  } else if (carriesData) {
    commands_.insert(commands_.end(), {kBytesOut, 2, 0, b(0), b(1), b(2)});
    divisor(readDivisor_);
    commands_.insert(commands_.end(), {kBitsOutIn, 0, b(3)});
    divisor(divisor_);
    commands_.insert(commands_.end(), {kBitsOutIn, 6, static_cast<uint8_t>(b(3) << 1)});
  } else {
    commands_.insert(commands_.end(),
                     {answer != nullptr ? kBytesOutIn : kBytesOut, 3, 0, b(0), b(1), b(2), b(3)});
  }
  if (answer != nullptr) pending_.push_back({answer, static_cast<uint8_t>(bytes)});
  answerBytes_ += bytes;
  queuedNs_ += ns;
}

uint32_t FtdiLink::readsPerFlush() const {
  return kMaxAnswerBytes / (adapterWaits_ ? 1 : 2);
}

void FtdiLink::flush() {
  run();
}

void FtdiLink::run() {
  if (commands_.empty() && pending_.empty()) return;
  commands_.insert(commands_.end(), {kGetLow, kSendImmediate});
  std::vector<uint8_t> in(answerBytes_ + 1, 0xFF);
  const bool ok = failure_.empty() && send(commands_) && receive(in.data(), in.size());
  size_t at = 0;
  for (const Pending& p : pending_) {
    uint32_t answer = 0xFFFFFFFFu;
    if (p.bytes == 1) {
      answer = 0xFFFFFF00u | in[at];
    } else if (p.bytes == 2) {
      // MSB-first bit reads fill the low bits: bit 24 alone, then bits 25 to 31.
      answer = 0xFFFFFF00u | static_cast<uint8_t>((in[at] & 1) << 7 | (in[at + 1] & 0x7F));
    } else {
      answer = uint32_t{in[at]} << 24 | uint32_t{in[at + 1]} << 16 | uint32_t{in[at + 2]} << 8 |
               in[at + 3];
    }
    *p.answer = ok ? answer : 0xFFFFFFFFu;
    at += p.bytes;
  }
  lastPins_ = ok ? in.back() : 0xFF;
  commands_.clear();
  pending_.clear();
  answerBytes_ = 0;
  queuedNs_ = 0;
}

bool FtdiLink::send(const std::vector<uint8_t>& bytes) {
  const int written = calls_.write(ftdi_, bytes.data(), static_cast<int>(bytes.size()));
  if (written == static_cast<int>(bytes.size())) return true;
  failed(written < 0 ? calls_.errorText(ftdi_) : "a write was cut short");
  return false;
}

bool FtdiLink::receive(uint8_t* into, size_t count) {
  size_t have = 0;
  for (int idle = 0; have < count;) {
    const int n = calls_.read(ftdi_, into + have, static_cast<int>(count - have));
    if (n < 0) {
      failed(calls_.errorText(ftdi_));
      return false;
    }
    if (n == 0 && ++idle >= kIdleReads) {
      failed("the adapter sent no answer");
      return false;
    }
    if (n > 0) idle = 0;
    have += static_cast<size_t>(n);
  }
  return true;
}

void FtdiLink::failed(const std::string& what) {
  if (failure_.empty()) failure_ = what.empty() ? "USB transfer failed" : what;
}

// The device reset once more, then every pin an input but reset, which stays driven
// high, released.
void FtdiLink::release() {
  pins(false);
  run();
  kestoWaitAtLeast(200);
  pins(true);
  commands_.insert(commands_.end(), {kSetLow, reset_, reset_});
  run();
}

}  // namespace kesto::engine
