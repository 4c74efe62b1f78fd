#include "programs/tarnel/command_line.h"

#include "programs/tarnel/option_effects.h"
#include "programs/tarnel/option_scanner.h"

namespace tarnel {

std::optional<KestoStartParameters> readStartParameters(char* text, ArgumentTable& table) {
  const std::optional<int> count = splitArguments(text, table);
  if (!count) return std::nullopt;
  KestoStartParameters settings;
  startOptionScan();
  for (int letter; (letter = nextOption(*count, table.data(), kOptionString)) != kEndOfOptions;) {
    if (!applyOption(letter, optionValue(), settings)) return std::nullopt;
  }
  if (optionIndex() < *count) settings.hexFile = table[optionIndex()];
  return settings;
}

}  // namespace tarnel
