#include "platform/utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kesto::platform {

std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

bool isUtcTimePrefix(const std::string& text) {
  // The form, D a digit and the rest as they stand.
  static constexpr const char kForm[] = "DDDD-DD-DDTDD:DD:DD.DDDZ";
  // Where a prefix may end: after the day, the minute, the second, the millisecond, Z.
  static constexpr size_t kEnds[] = {10, 16, 19, 23, 24};
  bool endsWell = false;
  for (const size_t end : kEnds) endsWell = endsWell || text.size() == end;
  if (!endsWell) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char form = kForm[i];
    const char c = text[i];
    const bool fits = form == 'D' ? (c >= '0' && c <= '9') : form == 'T' ? (c == 'T' || c == ' ') : c == form;
    if (!fits) return false;
  }
  return true;
}

}  // namespace kesto::platform
