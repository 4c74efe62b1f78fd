// Cuts the command-line text into arguments in place: each table entry points into the
// text, and the blank, tab or quote that ended an argument becomes a terminator.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace tarnel {

constexpr std::size_t kMaxArguments = 100;
using ArgumentTable = std::array<char*, kMaxArguments>;

// The number of arguments, or none when the text holds more than the table does;
// the table is then full and the text is cut no further. Blanks and tabs at the end
// of the text make no argument.
std::optional<int> splitArguments(char* text, ArgumentTable& table);

}  // namespace tarnel
