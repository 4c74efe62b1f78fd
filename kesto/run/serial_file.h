// The file that hands out the boards' serial numbers. Its first line holds the next
// number; each line after it holds a number that a board which failed gave back, handed
// out again, lowest first, before the next one. Every change is made under an
// exclusive lock and replaces the file atomically, so the processes and threads that
// share it never get the same number, and a number is used up only by a board that
// keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/waiting.h"

namespace kesto::run {

struct SerialNumbers {
  uint64_t next = 0;
  std::set<uint64_t> returned;
};

// The file's numbers; nothing when its text is not such a file (blank lines and
// spaces around a number aside).
std::optional<SerialNumbers> parseSerialNumbers(std::string_view text);
std::string serialNumbersText(const SerialNumbers& numbers);

// The number the next board would get, read under the lock, nothing changed; nothing
// with the cause in words when the file cannot be used. With waiting, a wait for the
// lock may be ended (nothing then, waiting stopped).
std::optional<uint64_t> peekSerialNumber(const std::string& path, std::string& cause,
                                         platform::Waiting* waiting = nullptr);
// The number a board gets, taken out of the file; waiting as for peeking.
std::optional<uint64_t> takeSerialNumber(const std::string& path, std::string& cause,
                                         platform::Waiting* waiting = nullptr);
// A taken number put back for the next board; false with the cause when it could not be.
// Its wait for the lock is never ended: a number given back is never lost.
bool giveBackSerialNumber(const std::string& path, uint64_t number, std::string& cause);

}  // namespace kesto::run
