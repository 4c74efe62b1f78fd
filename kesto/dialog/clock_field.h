// The clock field: its preset frequencies, how its text is read and how a frequency
// is shown.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "kesto/kesto.h"

namespace kesto::dialog {

constexpr float kMinClockMHz = KESTO_MIN_CLOCK_MHZ;
constexpr float kMaxClockMHz = KESTO_MAX_CLOCK_MHZ;

// The presets in list order, as single-precision numbers.
constexpr std::array<float, 14> kClockTable = {3.0f,     3.6864f, 4.0f,     7.3728f,  8.0f,
                                               11.0592f, 12.0f,   13.0f,    14.7456f, 16.0f,
                                               18.432f,  20.0f,   22.1184f, 24.0f};

// Longest clock text read; a longer one fails the clock check rather than being cut.
constexpr size_t kMaxClockText = 120;

// The frequency as the list and the field show it ("%.4f").
std::string formatClock(float mhz);

// The preset that equals mhz exactly, by list index; nothing when none does.
std::optional<size_t> clockTableIndex(float mhz);

// Limited to 3 ... 24 MHz; a value that is not a number becomes 3.
float clampClock(float mhz);

// The decimal number at the start of the text (after white space), in single precision,
// when it lies within 3 ... 24 MHz; nothing when no character converts, the value is
// outside the range or not finite, or the text is longer than kMaxClockText.
std::optional<float> parseClockText(const std::string& text);

}  // namespace kesto::dialog
