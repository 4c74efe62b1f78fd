#include "kesto/engine/gpio_lines.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kesto::engine {
namespace {

using portkit::GpioCalls;
using portkit::GpioChip;
using portkit::GpioLine;

std::string noLibgpiod(const std::string& failure) {
  return std::string("the gpio cable needs libgpiod: install ") + portkit::kGpiodPackage + " (" +
         failure + ")";
}

// Why a chip did not open, in the user's terms.
std::string chipProblem(const std::string& chip, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENOTTY:
      return chip + ": no such gpiochip (tarnelc --list-cables lists the chips)";
    case EACCES:
    case EPERM: {
      const std::string group =
          portkit::gpioChipGroup(chip.rfind("/dev/", 0) == 0 ? chip.substr(5) : chip);
      // Left to root's group, the chip has no rule in force: joining root is no answer.
      if (group == portkit::kRootGroup) {
        return chip + ": permission denied; the udev rule " + portkit::kGpioUdevRule +
               " that gives the gpiochips to the group gpio is not in force (tarnelc --doctor "
               "--cable gpio says how to apply it)";
      }
      return chip + ": permission denied; the user must be in the group " + group +
             " (sudo usermod -aG " + group + " $USER, then log in again)";
    }
    case EBUSY:
      return chip + ": the gpiochip is busy (another program holds it)";
    default:
      return chip + ": cannot be opened: " + std::strerror(error);
  }
}

bool isOffset(const std::string& text, unsigned& offset) {
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), offset);
  return !text.empty() && failed == std::errc() && end == text.data() + text.size();
}

const char* orEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// The outputs' values in their request's order.
std::array<int, kGpioOutputs> levels(bool sck, bool mosi, bool reset) {
  static_assert(kGpioOutputRoles[0] == GpioRole::sck && kGpioOutputRoles[1] == GpioRole::mosi &&
                kGpioOutputRoles[2] == GpioRole::reset);
  return {sck ? 1 : 0, mosi ? 1 : 0, reset ? 1 : 0};
}

}  // namespace

std::vector<GpioChipFacts> listGpioChips(std::string& failure) {
  const GpioCalls* calls = portkit::gpioCalls(failure);
  if (calls == nullptr) {
    failure = noLibgpiod(failure);
    return {};
  }
  std::vector<GpioChipFacts> chips;
  for (const std::string& name : calls->chipNames()) {
    GpioChipFacts facts;
    facts.name = name;
    if (GpioChip* chip = calls->chipOpenLookup(name.c_str())) {
      facts.label = orEmpty(calls->chipLabel(chip));
      facts.lines = calls->chipNumLines(chip);
      calls->chipClose(chip);
    } else {
      facts.problem = chipProblem(name, errno);
    }
    chips.push_back(std::move(facts));
  }
  return chips;
}

std::unique_ptr<GpioLines> GpioLines::open(const GpioLineChoice& pins, bool holdLines,
                                           std::string& error) {
  std::string failure;
  const GpioCalls* calls = portkit::gpioCalls(failure);
  if (calls == nullptr) {
    error = noLibgpiod(failure);
    return nullptr;
  }
  std::unique_ptr<GpioLines> lines(new GpioLines);
  lines->calls_ = calls;
  lines->chip_ = calls->chipOpenLookup(pins.chip.c_str());
  if (lines->chip_ == nullptr) {
    error = chipProblem(pins.chip, errno);
    return nullptr;
  }
  lines->chipName_ = orEmpty(calls->chipName(lines->chip_));
  const std::string& chip = lines->chipName_;
  const unsigned count = calls->chipNumLines(lines->chip_);
  for (size_t r = 0; r < kGpioRoles; ++r) {
    const std::string& given = pins.lines[r];
    unsigned offset = 0;
    GpioLine* line = nullptr;
    if (isOffset(given, offset)) {
      if (offset >= count) {
        error = "line " + given + " is past " + chip + "'s " + std::to_string(count) +
                " lines (0 to " + std::to_string(count - 1) + ")";
        return nullptr;
      }
      line = calls->chipGetLine(lines->chip_, offset);
    } else {
      line = calls->chipFindLine(lines->chip_, given.c_str());
      if (line == nullptr) {
        error = chip + " has no line named \"" + given + "\"";
        return nullptr;
      }
    }
    if (line == nullptr) {
      error = "line " + given + " of " + chip + " cannot be had: " + std::strerror(errno);
      return nullptr;
    }
    GpioLineFacts& facts = lines->facts_[r];
    facts.offset = calls->lineOffset(line);
    facts.name = orEmpty(calls->lineName(line));
    facts.consumer = calls->lineIsUsed(line) ? orEmpty(calls->lineConsumer(line)) : "";
    lines->lines_[r] = line;
    for (size_t other = 0; other < r; ++other) {
      if (lines->facts_[other].offset != facts.offset) continue;
      error = "line " + std::to_string(facts.offset) + " of " + chip + " is named for both " +
              kGpioRoleNames[other] + " and " + kGpioRoleNames[r];
      return nullptr;
    }
  }
  if (!holdLines) return lines;
  for (size_t r = 0; r < kGpioRoles; ++r) {
    const GpioLineFacts& facts = lines->facts_[r];
    if (!calls->lineIsUsed(lines->lines_[r])) continue;
    error = "line " + std::to_string(facts.offset) + " of " + chip + " is used by " +
            (facts.consumer.empty() ? std::string("another consumer") : facts.consumer);
    return nullptr;
  }
  if (!lines->hold(error)) return nullptr;
  return lines;
}

// The outputs are requested together, so that each step sets them in one call; reset
// stays released and the clock and data low, as the parallel port's idle lines.
bool GpioLines::hold(std::string& error) {
  static_assert(kGpioOutputs <= portkit::kGpioBulkLines);
  std::string offsets;
  for (size_t i = 0; i < kGpioOutputs; ++i) {
    outputs_[i] = line(kGpioOutputRoles[i]);
    offsets += (i == 0 ? "" : i + 1 == kGpioOutputs ? " and " : ", ") +
               std::to_string(facts(kGpioOutputRoles[i]).offset);
  }
  const std::array<int, kGpioOutputs> idle = levels(false, false, true);
  if (calls_->lineRequestBulkOutput(outputs_.data(), kGpioOutputs, kGpioConsumer, idle.data()) !=
      0) {
    error = "lines " + offsets + " of " + chipName_ + " cannot be requested: " + std::strerror(errno);
    return false;
  }
  outputsHeld_ = true;
  if (calls_->lineRequestInput(line(GpioRole::miso), kGpioConsumer) != 0) {
    error = "line " + std::to_string(facts(GpioRole::miso).offset) + " of " + chipName_ +
            " cannot be requested: " + std::strerror(errno);
    return false;
  }
  inputHeld_ = true;
  return true;
}

GpioLines::~GpioLines() {
  if (outputsHeld_) {
    setOutputs(false, false, true);
    for (portkit::GpioLine* output : outputs_) calls_->lineRelease(output);
  }
  if (inputHeld_) calls_->lineRelease(line(GpioRole::miso));
  if (chip_ != nullptr) calls_->chipClose(chip_);
}

void GpioLines::setOutputs(bool sck, bool mosi, bool reset) {
  calls_->lineSetValueBulk(outputs_.data(), kGpioOutputs, levels(sck, mosi, reset).data());
}

bool GpioLines::readData() {
  return calls_->lineGetValue(line(GpioRole::miso)) == 1;
}

}  // namespace kesto::engine
