/*
 * Converts the clock frequency between text and single-precision MHz, holds it to the limits and
 * finds it among the presets.
 */
#include "kesto/dialog/clock_field.h"

#include <charconv>
#include <cstdio>

namespace kesto::dialog {

std::string formatClock(float mhz) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(mhz));
  return text;
}

std::optional<size_t> clockTableIndex(float mhz) {
  for (size_t i = 0; i < kClockTable.size(); ++i) {
    // Exact equality works because parsed text and presets are both single precision: "3.6864"
    // gives the same float as the table entry.
    if (kClockTable[i] == mhz) return i;
  }
  return std::nullopt;
}

float clampClock(float mhz) {
  // Negated so that NaN, which fails every comparison, also lands here.
  if (!(mhz >= kMinClockMHz)) return kMinClockMHz;
  if (mhz > kMaxClockMHz) return kMaxClockMHz;
  return mhz;
}

std::optional<float> parseClockText(const std::string& text) {
  if (text.size() > kMaxClockText) return std::nullopt;
  const char* first = text.data();
  const char* const last = first + text.size();
  while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r'))) ++first;
  // from_chars takes a minus sign but no plus, so a plus is skipped first.
  if (first != last && *first == '+') ++first;
  float mhz = 0.0f;
  const auto [end, error] = std::from_chars(first, last, mhz, std::chars_format::general);
  if (error != std::errc() || end == first) return std::nullopt;
  if (!(mhz >= kMinClockMHz && mhz <= kMaxClockMHz)) return std::nullopt;
  return mhz;
}

}  // namespace kesto::dialog
