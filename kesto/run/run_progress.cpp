#include "kesto/run/run_progress.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "kesto/device/device.h"
#include "kesto/engine/progress_texts.h"

namespace kesto::run {
namespace {

constexpr const device::Device& kDevice = device::kQM4870;
constexpr double kBitsPerWord = 32.0;

bool startsWith(const char* text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

// A page report's text up to its page number ("Programming Memory. (Page ").
std::string_view pagePrefix(const char* format) {
  const std::string_view text = format;
  return text.substr(0, text.find('%'));
}

std::string pagePhase(const char* phase) {
  return std::string(phase) + " (Page ";
}

// The bytes of the image's spans that lie in the page.
double spanBytesIn(const Mem8051& image, int page) {
  const uint32_t first = static_cast<uint32_t>(page) * kDevice.pageSize();
  const uint32_t last = first + kDevice.pageSize() - 1;
  double bytes = 0;
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    if (s->last < first || s->first > last) continue;
    bytes += std::min(s->last, last) - std::max(s->first, first) + 1;
  }
  return bytes;
}

}  // namespace

RunProgress::RunProgress(int action, const Mem8051* image, int lockFlags, uint32_t maxSpiHz)
    : action_(action), start_(std::chrono::steady_clock::now()) {
  // A word's time at the SPI bound; the waits count as the words they last.
  const double wordUs = kBitsPerWord * 1e6 / std::max<uint32_t>(maxSpiHz, 1);
  const bool program = (action & KESTO_ACTION_PROGRAM) != 0 && action != KESTO_ACTION_FLASH_TEST;
  const bool verify = (action & KESTO_ACTION_VERIFY) != 0 && action != KESTO_ACTION_FLASH_TEST;
  if (program) costs_.erase = 2 + kDevice.eraseSleepMs * 1000.0 / wordUs;
  if (image != nullptr && (program || verify)) {
    for (int page = 0; page < kDevice.pageCount; ++page) {
      if (image->pageMap[page] == 0) continue;
      if (program) costs_.pages.push_back(kDevice.pageSize() + 1 + kDevice.pageWaitUs / wordUs);
      if (verify) costs_.verify.push_back(spanBytesIn(*image, page));
    }
  }
  if (action == KESTO_ACTION_READ) costs_.read = kDevice.pageSize();
  if (program && lockFlags != 0) costs_.lock = 1 + kDevice.lockSleepMs * 1000.0 / wordUs;
}

double RunProgress::total() const {
  double sum = costs_.erase + costs_.lock + costs_.read * kDevice.pageCount;
  for (double c : costs_.pages) sum += c;
  for (double c : costs_.verify) sum += c;
  return sum;
}

int RunProgress::shareOf(double done) {
  const double whole = total();
  // The end is the successful end's alone: until then the share stays below 100.
  const int share = whole > 0 ? static_cast<int>(done * 100.0 / whole) : 0;
  share_ = std::max(share_, std::min(share, 99));
  return share_;
}

int RunProgress::after(const char* text, int percent) {
  if (action_ == KESTO_ACTION_FLASH_TEST) {
    share_ = std::max(share_, std::clamp(percent, 0, 99));
    return share_;
  }
  double pagesCost = 0;
  for (double c : costs_.pages) pagesCost += c;
  if (startsWith(text, engine::kErasingMemory)) {
    erasing_ = true;
  } else if (erasing_ && startsWith(text, engine::kSettingWriteCycleTime)) {
    erasing_ = false;
    done_ = costs_.erase;
  } else if (startsWith(text, pagePrefix(engine::kProgrammingPage))) {
    done_ = costs_.erase;
    for (size_t i = 0; i < std::min(pagesReported_, costs_.pages.size()); ++i) {
      done_ += costs_.pages[i];
    }
    ++pagesReported_;
  } else if (startsWith(text, pagePhase(engine::kVerifying))) {
    done_ = costs_.erase + pagesCost;
    for (size_t i = 0; i < std::min(verifiedReported_, costs_.verify.size()); ++i) {
      done_ += costs_.verify[i];
    }
    ++verifiedReported_;
  } else if (startsWith(text, pagePhase(engine::kReading))) {
    done_ = costs_.read * static_cast<double>(readReported_++);
  } else if (startsWith(text, engine::kWritingLockBits)) {
    done_ = total() - costs_.lock;
  }
  return shareOf(done_);
}

int RunProgress::finished() {
  share_ = 100;
  return share_;
}

double RunProgress::elapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double RunProgress::remainingSeconds() const {
  if (share_ <= 0) return -1.0;
  return elapsedSeconds() * (100 - share_) / share_;
}

}  // namespace kesto::run
