// The readings of option values: what a value that is not a number gives is part of
// the launcher's behaviour.
#pragma once

namespace tarnel {

// A decimal integer after optional leading white space and sign, up to the first
// character that is not a digit; 0 without digits. Values beyond int's range give its
// nearest end.
int readInteger(const char* text);

// A decimal fraction read the same way, '.' as the decimal point whatever the locale,
// with an optional exponent; 0.0 when the text does not begin with a number, and for
// a number beyond double's range.
double readFraction(const char* text);

}  // namespace tarnel
