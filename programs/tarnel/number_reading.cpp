#include "programs/tarnel/number_reading.h"

#include <charconv>
#include <climits>
#include <cstdlib>

namespace tarnel {
namespace {

bool isWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

const char* skipDigits(const char* p) {
  while (isDigit(*p)) ++p;
  return p;
}

}  // namespace

int readInteger(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double readFraction(const char* text) {
  while (isWhiteSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // The number's extent: digits, a point and digits, at least one digit in all.
  const char* end = skipDigits(text);
  if (*end == '.') end = skipDigits(end + 1);
  if (end == text || (end == text + 1 && *text == '.')) return 0.0;
  if (*end == 'e' || *end == 'E') {
    const char* exponent = end + 1;
    if (*exponent == '-' || *exponent == '+') ++exponent;
    if (isDigit(*exponent)) end = skipDigits(exponent);
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error == std::errc::result_out_of_range || stop != end) return 0.0;
  return negative ? -value : value;
}

}  // namespace tarnel
