#include "vtarget/target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vtarget/port_lines.h"
#include "vtarget/random.h"

namespace kesto::vtarget {
namespace {

// The models the port kit holds open, in the order of their ports.
std::mutex activeMutex;
std::vector<Target*> active;

constexpr std::array<bool, 256> makePortValueTable() {
  std::array<bool, 256> table{};
  for (uint8_t value : kPortValues) table[value] = true;
  return table;
}
constexpr std::array<bool, 256> kAllowedPortValue = makePortValueTable();

void keepMinimum(uint64_t& minimum, uint64_t value) {
  minimum = std::min(minimum, value);
}

// A plug file's text is a short list of faults; more than this is not one.
constexpr std::streamsize kMaxPlugText = 4096;

// The plug file's text; false with the reason in error when it cannot be read. Only a
// regular file is read, opened without waiting: a FIFO would stop the port.
bool readPlugText(const std::string& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool read = false;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file";
  } else {
    text.resize(kMaxPlugText + 1);
    size_t got = 0;
    ssize_t n = 0;
    while (got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (n < 0) {
      error = "cannot be read";
    } else if (got > static_cast<size_t>(kMaxPlugText)) {
      error = "holds more than " + std::to_string(kMaxPlugText) + " bytes";
    } else {
      read = true;
    }
  }
  ::close(fd);
  return read;
}

}  // namespace

Target::Target(std::string stateFile, Options options, const DeviceState& state)
    : stateFile_(std::move(stateFile)),
      options_(std::move(options)),
      minPhaseNs_(kMinPhaseClocks * 1000.0 / options_.clockMhz),
      saver_(stateFile_),
      state_(state),
      count_(options_.desync),
      random_(options_.seed),
      watchesPlug_(!options_.plugFile.empty()),
      plug_(watchesPlug_ ? Plug::kOff : Plug::kOn) {
  if (options_.signature) state_.signature = *options_.signature;
  setStuck({});
  pageBuffer_.fill(0xFF);
}

void Target::setStuck(const std::vector<StuckBits>& board) {
  stuck_.fill(0);
  for (const StuckBits& bits : options_.stuck) stuck_[bits.address] |= bits.mask;
  for (const StuckBits& bits : board) stuck_[bits.address] |= bits.mask;
}

Target::~Target() {
  const std::lock_guard lock(activeMutex);
  std::erase(active, this);
}

void Target::clearStatistics() {
  state_.statistics = Statistics{};
  clock_ = ClockFigures{};
  portAccesses_ = 0;
  holds_ = 0;
  trace_.clear();
}

void Target::writeControl(uint8_t value, uint64_t timeNs) {
  ++portAccesses_;
  if (value == kHeldControl) ++holds_;
  trace_.record(PortRegister::control, value, timeNs);
}

void Target::writeData(uint8_t value, uint64_t timeNs) {
  ++portAccesses_;
  trace_.record(PortRegister::data, value, timeNs);
  if (!kAllowedPortValue[value]) ++state_.statistics.valuesOutsideTable;
  const uint8_t changed = linesKnown_ ? data_ ^ value : 0;
  const bool firstSight = !linesKnown_;
  linesKnown_ = true;
  data_ = value;
  if (!powered(timeNs)) return;
  const bool resetLow = (value & kResetLine) == 0;
  if (resetLow && (firstSight || (changed & kResetLine) != 0)) resetLowSinceNs_ = timeNs;
  if (!resetLow && (changed & kResetLine) != 0) resetLineRose(timeNs);
  // Held in reset, the serial logic does not see the clock.
  if (resetLow || (changed & kSckLine) == 0) return;
  if ((value & kSckLine) != 0) {
    risingEdge((value & kMosiLine) != 0, timeNs);
  } else {
    fallingEdge(timeNs);
  }
}

void Target::resetLineRose(uint64_t timeNs) {
  if (timeNs - resetLowSinceNs_ < kResetPulseNs) {
    ++state_.statistics.count(ViolationKind::shortReset);
    return;
  }
  ++state_.statistics.resets;
  restartSerialLogic(timeNs);
}

void Target::restartSerialLogic(uint64_t timeNs) {
  count_ = options_.desync;
  shift_ = 0;
  echoing_ = answering_ = false;
  programming_ = false;
  pageBuffer_.fill(0xFF);
  // The phases start afresh: the line has been low since the reset ended.
  haveRise_ = false;
  haveFall_ = (data_ & kSckLine) == 0;
  lastFallNs_ = timeNs;
  wrongNextBit_ = false;
}

bool Target::phaseTooShort(uint64_t phaseNs) {
  keepMinimum(state_.statistics.shortestHalfPeriodNs, phaseNs);
  if (static_cast<double>(phaseNs) >= minPhaseNs_) return false;
  ++state_.statistics.count(ViolationKind::timing);
  return true;
}

void Target::fallingEdge(uint64_t timeNs) {
  // A high phase too short upsets the next bit taken.
  if (haveRise_ && phaseTooShort(timeNs - lastRiseNs_) && options_.strict) wrongNextBit_ = true;
  haveFall_ = true;
  lastFallNs_ = timeNs;
}

void Target::risingEdge(bool mosi, uint64_t timeNs) {
  bool wrong = wrongNextBit_;
  wrongNextBit_ = false;
  if (haveFall_ && phaseTooShort(timeNs - lastFallNs_) && options_.strict) wrong = true;
  if (haveRise_) {
    keepMinimum(state_.statistics.shortestPeriodNs, timeNs - lastRiseNs_);
    // Periods inside a word, but for the one that ends at bit 24, whose low half is
    // the host's wait for read data.
    if (count_ != 0 && count_ != 24) {
      clock_.periodSumNs += timeNs - lastRiseNs_;
      ++clock_.periods;
    }
  }
  haveRise_ = true;
  lastRiseNs_ = timeNs;

  // The last write is in the state file before the next instruction begins.
  if (count_ == 0 && saver_.pending()) saver_.wait();
  if (count_ == 0 && writePagePending_) {
    keepMinimum(state_.statistics.shortestGapAfterWritePageNs, timeNs - writePageNs_);
    writePagePending_ = false;
  }
  shift_ = (shift_ << 1) | ((mosi != wrong) ? 1u : 0u);
  ++count_;
  switch (count_) {
    case 16:
      // Byte 2 echoes byte 1 after a byte 0 of 0xAC.
      echoing_ = byteOf(shift_, 2) == 0xAC;
      echo_ = byteOf(shift_, 3);
      break;
    case 24:
      echoing_ = false;
      startAnswer(timeNs);
      break;
    case 32:
      answering_ = false;
      count_ = 0;
      execute(shift_, timeNs);
      break;
    default:
      break;
  }
}

void Target::startAnswer(uint64_t timeNs) {
  if (!programming_ || timeNs < busyUntilNs_) return;
  const std::optional<InstructionKind> kind = decodeDataRequest(shift_ & 0xFFFFFF);
  if (!kind) return;
  switch (*kind) {
    case InstructionKind::readSignature:
      answer_ = state_.signature;
      break;
    case InstructionKind::readByte:
      answer_ = readProtected(state_.lockBits) ? kReadProtectedValue
                                               : state_.flash[byteAddressOf(shift_ << 8)];
      break;
    default:  // read lock bits
      answer_ = static_cast<uint8_t>(0xE0 | state_.lockBits);
      break;
  }
  answering_ = true;
  answerReadyNs_ = timeNs + kReadAccessNs;
  earlyReadCounted_ = false;
}

void Target::execute(uint32_t word, uint64_t timeNs) {
  Statistics& stats = state_.statistics;
  const std::optional<InstructionKind> decoded = decodeWord(word);
  if (!decoded) {
    ++stats.unknownWords;
    return;
  }
  const InstructionKind kind = *decoded;
  ++instructions_;
  if (kind == InstructionKind::programmingEnable) ++stats.enableAttempts;
  if (timeNs < busyUntilNs_) {
    ++stats.count(ViolationKind::busy);
    return;
  }
  if (!programming_ && kind != InstructionKind::programmingEnable) {
    ++stats.count(ViolationKind::notEnabled);
    return;
  }
  const uint8_t byte3 = byteOf(word, 3);
  switch (kind) {
    case InstructionKind::programmingEnable:
      programming_ = true;
      break;
    case InstructionKind::setWriteCycle:
      stats.writeCycle = byte3 & 0x3F;
      break;
    case InstructionKind::chipErase:
      state_.flash.fill(0xFF);
      state_.lockBits = kLockBitsErased;
      pageBuffer_.fill(0xFF);
      programming_ = false;
      busyUntilNs_ = timeNs + kChipEraseBusyNs;
      ++stats.count(kind);
      saver_.save(state_);
      return;
    case InstructionKind::loadPageByte:
      pageBuffer_[pageOffsetOf(word)] = byte3;
      break;
    case InstructionKind::writePage:
      programPage(byteOf(word, 1), timeNs);
      return;
    case InstructionKind::writeLockBits:
      // Flags can only be set (wire bits cleared); chip erase clears them.
      state_.lockBits &= byte3 & kLockBitsErased;
      ++stats.count(kind);
      saver_.save(state_);
      return;
    default:  // the reads answered while the word came in
      break;
  }
  ++stats.count(kind);
}

void Target::programPage(size_t page, uint64_t timeNs) {
  if (pageWriteProtected(state_.lockBits, page)) {
    ++state_.statistics.refusedPageWrites;
    return;
  }
  // Programming only takes bits from 1 to 0; stuck bits stay 1.
  const size_t start = page * kPageSize;
  for (size_t i = 0; i < kPageSize; ++i) {
    state_.flash[start + i] &= pageBuffer_[i] | stuck_[start + i];
  }
  pageBuffer_.fill(0xFF);
  busyUntilNs_ = timeNs + kWritePageBusyNs;
  writePagePending_ = true;
  writePageNs_ = timeNs;
  ++state_.statistics.count(InstructionKind::writePage);
  saver_.save(state_);
}

bool Target::misoLevel(uint64_t timeNs) {
  if ((data_ & kResetLine) == 0) return kMisoFiller;
  if (echoing_) return ((echo_ >> (23 - count_)) & 1) != 0;
  if (!answering_) return kMisoFiller;
  bool bit = ((answer_ >> (31 - count_)) & 1) != 0;
  if (timeNs < answerReadyNs_) {
    if (!earlyReadCounted_) ++state_.statistics.count(ViolationKind::readAccess);
    earlyReadCounted_ = true;
    if (options_.strict) bit = !bit;
  }
  return bit;
}

uint8_t Target::readStatus(uint64_t timeNs) {
  ++portAccesses_;
  bool miso = kMisoFiller;
  if (powered(timeNs)) {
    miso = misoLevel(timeNs);
    if (options_.noise > 0.0 &&
        static_cast<double>(nextRandom(random_) >> 11) * 0x1.0p-53 < options_.noise) {
      miso = !miso;
    }
  }
  if (options_.misoStuck) miso = *options_.misoStuck;
  const uint8_t value = miso ? kMisoLine : 0;
  trace_.record(PortRegister::status, value, timeNs);
  return value;
}

bool Target::powered(uint64_t timeNs) {
  if (watchesPlug_ && timeNs >= nextPlugLookNs_) lookAtPlug(timeNs);
  if (options_.absent || stopped_ || plug_ != Plug::kOn) return false;
  if (options_.stopAfter && instructions_ >= *options_.stopAfter) return false;
  if (!saver_.failed()) return true;
  // Every write since the last good save would be lost unseen: the host must learn it.
  std::fprintf(stderr, "vtarget: %s; the device answers no more\n", saver_.failure().c_str());
  stopped_ = true;
  return false;
}

void Target::lookAtPlug(uint64_t timeNs) {
  nextPlugLookNs_ = timeNs + kPlugLookNs;
  struct stat st {};
  if (::stat(options_.plugFile.c_str(), &st) != 0) {
    plug_ = Plug::kOff;
    return;
  }
  if (plug_ != Plug::kOff) return;
  std::string text;
  std::string error;
  std::vector<StuckBits> board;
  if (!readPlugText(options_.plugFile, text, error) || !parseBoardFaults(text, board, error)) {
    std::fprintf(stderr, "vtarget: plug file %s: %s; the board put on does not answer\n",
                 options_.plugFile.c_str(), error.c_str());
    plug_ = Plug::kRefused;
    return;
  }
  // Put on: powered up fresh, not busy, the reset line as the host holds it.
  setStuck(board);
  restartSerialLogic(timeNs);
  busyUntilNs_ = 0;
  writePagePending_ = false;
  resetLowSinceNs_ = timeNs;
  plug_ = Plug::kOn;
}

bool Target::close(std::string& error) {
  return saveState(stateFile_, state_, true, error);
}

Target* activeTarget() {
  const std::lock_guard lock(activeMutex);
  return active.empty() ? nullptr : active.front();
}

Target* activeTarget(const std::string& stateFile) {
  const std::lock_guard lock(activeMutex);
  for (Target* target : active) {
    if (target->stateFile() == stateFile) return target;
  }
  return nullptr;
}

std::unique_ptr<PortDevice> openDevice(const std::string& stateFile, const std::string& options,
                                       std::string& error) {
  if (stateFile.empty()) {
    error = "no virtual target state file named";
    return nullptr;
  }
  Options parsed;
  if (!parseOptions(options, parsed, error)) return nullptr;
  DeviceState state;
  const LoadResult loaded = loadState(stateFile, state, error);
  if (loaded == LoadResult::refused) return nullptr;
  // A new device is written out at once, so a state file that cannot be made is
  // known now, not when the port closes.
  if (loaded == LoadResult::missing && !saveState(stateFile, state, true, error)) return nullptr;
  // The statistics kept are the last session's; this one starts from zero.
  state.statistics = Statistics{};
  auto target = std::make_unique<Target>(stateFile, std::move(parsed), state);
  const std::lock_guard lock(activeMutex);
  active.push_back(target.get());
  return target;
}

}  // namespace kesto::vtarget
