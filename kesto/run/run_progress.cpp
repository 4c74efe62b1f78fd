#include "kesto/run/run_progress.h"

#include <algorithm>
#include "kesto/device/device.h"

namespace kesto::run {
namespace {

constexpr const device::Device& kDevice = device::kQM4870;
constexpr double kBitsPerWord = 32.0;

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

int RunProgress::after(const engine::Step& step, int percent) {
  using engine::StepKind;
  if (action_ == KESTO_ACTION_FLASH_TEST) {
    share_ = std::max(share_, std::clamp(percent, 0, 99));
    return share_;
  }
  const auto sumOf = [](const std::vector<double>& costs, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < std::min(count, costs.size()); ++i) sum += costs[i];
    return sum;
  };
  const auto done = static_cast<size_t>(std::max(step.pagesDone, 0));
  switch (step.kind) {
    case StepKind::erasing:
      erasing_ = true;
      break;
    case StepKind::settingWriteCycleTime:
      if (erasing_) done_ = costs_.erase;
      erasing_ = false;
      break;
    case StepKind::programmingPage:
      done_ = costs_.erase + sumOf(costs_.pages, done);
      break;
    case StepKind::verifyingPage:
      done_ = costs_.erase + sumOf(costs_.pages, costs_.pages.size()) + sumOf(costs_.verify, done);
      break;
    case StepKind::readingPage:
      done_ = costs_.read * static_cast<double>(done);
      break;
    case StepKind::writingLockBits:
      done_ = total() - costs_.lock;
      break;
    default:
      break;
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
