#include "kesto/run/serial_file.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "platform/store_file.h"

namespace kesto::run {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
  return line;
}

std::optional<uint64_t> decimal(std::string_view text) {
  uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr const char* kNotNumbers =
    "it does not hold the next number (one decimal number on its first line)";

// Why numbers would hand out a number twice, or empty: one given back at or above the
// next number comes again once next gets there.
std::string twiceProblem(const SerialNumbers& numbers) {
  if (numbers.returned.empty() || *numbers.returned.rbegin() < numbers.next) return {};
  return "its number " + std::to_string(*numbers.returned.rbegin()) +
         " on a later line is not below the next number " + std::to_string(numbers.next) +
         " on its first line, so it would be handed out twice";
}

// The file changed by what change does to its numbers, under its lock; change answers
// whether the file is to be written.
template <typename Change>
bool updateNumbers(const std::string& path, std::string& cause, Change change,
                   platform::Waiting* waiting = nullptr) {
  std::string problem;
  const bool done = platform::updateNamedFile(
      path,
      [&](std::string& content) {
        std::optional<SerialNumbers> numbers = parseSerialNumbers(content);
        problem = numbers ? twiceProblem(*numbers) : kNotNumbers;
        if (!problem.empty() || !change(*numbers)) return false;
        content = serialNumbersText(*numbers);
        return true;
      },
      cause, waiting);
  if (!problem.empty()) cause = problem;
  return done && problem.empty();
}

}  // namespace

std::optional<SerialNumbers> parseSerialNumbers(std::string_view text) {
  SerialNumbers numbers;
  bool first = true;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    const std::optional<uint64_t> number = decimal(line);
    if (!number) return std::nullopt;
    if (first) {
      numbers.next = *number;
      first = false;
    } else {
      numbers.returned.insert(*number);
    }
  }
  if (first) return std::nullopt;
  return numbers;
}

std::string serialNumbersText(const SerialNumbers& numbers) {
  std::string text = std::to_string(numbers.next) + "\n";
  for (const uint64_t number : numbers.returned) text += std::to_string(number) + "\n";
  return text;
}

std::optional<uint64_t> peekSerialNumber(const std::string& path, std::string& cause,
                                         platform::Waiting* waiting) {
  std::optional<uint64_t> number;
  const bool read = updateNumbers(
      path, cause,
      [&](SerialNumbers& numbers) {
        number = numbers.returned.empty() ? numbers.next : *numbers.returned.begin();
        return false;
      },
      waiting);
  return read ? number : std::nullopt;
}

std::optional<uint64_t> takeSerialNumber(const std::string& path, std::string& cause,
                                         platform::Waiting* waiting) {
  std::optional<uint64_t> number;
  bool usedUp = false;
  const bool taken = updateNumbers(
      path, cause,
      [&](SerialNumbers& numbers) {
        if (!numbers.returned.empty()) {
          number = *numbers.returned.begin();
          numbers.returned.erase(numbers.returned.begin());
          return true;
        }
        if (numbers.next == std::numeric_limits<uint64_t>::max()) {
          usedUp = true;
          return false;
        }
        number = numbers.next++;
        return true;
      },
      waiting);
  if (usedUp) {
    cause = "its numbers are used up";
    return std::nullopt;
  }
  return taken ? number : std::nullopt;
}

bool giveBackSerialNumber(const std::string& path, uint64_t number, std::string& cause) {
  return updateNumbers(path, cause, [&](SerialNumbers& numbers) {
    // One the file would hand out anyway (its next was set back by hand) is not kept twice.
    if (number >= numbers.next) return false;
    // The last one handed out only lowers the next.
    if (number + 1 == numbers.next) {
      --numbers.next;
      // Numbers given back just below it follow it down.
      while (!numbers.returned.empty() && *numbers.returned.rbegin() + 1 == numbers.next) {
        numbers.returned.erase(std::prev(numbers.returned.end()));
        --numbers.next;
      }
    } else {
      numbers.returned.insert(number);
    }
    return true;
  });
}

}  // namespace kesto::run
