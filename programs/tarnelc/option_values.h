// The values tarnelc's options take: each read whole, within its range, or refused with
// what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "programs/tarnelc/options.h"

namespace tarnelc {

// Whole decimal integers only: a script's typing error must not turn into a value.
bool readInteger(std::string_view text, int min, int max, int& value);

// A decimal fraction with '.' and an optional exponent, whatever the locale, within the
// device's clock range.
bool readClock(std::string_view text, float& clockMHz);

// The highest first number of a store's series: what its numbers hold.
constexpr uint64_t kLastSerial = 0x7FFFFFFFFFFFFFFEull;

// A whole decimal number up to max.
bool readDecimal(std::string_view text, uint64_t max, uint64_t& value);

// An address as C writes it: decimal, or hexadecimal after 0x.
bool readAddress(std::string_view text, uint32_t max, uint32_t& value);

// -l: one port, a list of ports to run on at once ("1,2,3"), or "all". name is the
// option as given, for the message; empty when taken.
std::string readPorts(Options& options, std::string_view name, std::string_view value);

// --cable: one more board, on the cable the text names; the library reads the text
// (cablesProblem in cables.h).
std::string readCable(Options& options, std::string_view name, std::string_view value);

// --serial ADDR:LEN:FMT; the library tells whether the place fits the flash and the form.
std::string readSerial(Options& options, std::string_view name, std::string_view value);

// --serve [ADDR:]PORT: the station page's address (IPv6 in brackets) and TCP port, 0
// for a free one.
std::string readServe(Options& options, std::string_view name, std::string_view value);

// --format's value: false for a name it does not know.
bool readFormat(std::string_view value, int& format);
// --format's help text, from the library's formats.
std::string formatHelp();

// What a shell offers for these values, space-separated: the port numbers and "all", the
// file formats, the serial forms.
std::string portWords();
std::string formatWords();

}  // namespace tarnelc
