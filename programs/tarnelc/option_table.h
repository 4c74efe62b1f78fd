// tarnelc's options, one row each: the parser, --help, the shells' completions and the
// manual page's OPTIONS all read this table, so that a new option is one more row.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "programs/tarnelc/options.h"

namespace tarnelc {

// What an option does to the command line; name is the option as it was given ("-l" or
// "--port"), for the messages. Returns what is wrong with it, empty when it is taken.
using OptionEffect = std::string (*)(CommandLine&, std::string_view name, std::string_view value);

// What a shell offers for an option's value.
enum class ValueCompletion {
  kFree,   // nothing: a number or text of the user's own
  kWords,  // the words of OptionValue::words
  kFiles,  // file names
  kPaths,  // the paths that begin with OptionValue::words ("/dev/parport")
};

// The value an option takes, if any: its name in the texts ("port") and what a shell
// offers for it.
struct OptionValue {
  OptionValue() = default;  // the option takes no value
  OptionValue(const char* name, ValueCompletion completion = ValueCompletion::kFree,
              std::string words = {})
      : name(name), completion(completion), words(std::move(words)) {}
  const char* name = nullptr;
  ValueCompletion completion = ValueCompletion::kFree;
  std::string words;  // for kWords the words, space-separated; for kPaths the start
};

struct OptionRow {
  const char* name;  // the long name, null for a letter alone
  char letter;       // 0 for a long name alone
  OptionValue value;
  OptionEffect effect;
  std::string help;    // --help's text, plain words that the help wraps
  std::string manual;  // the manual page's paragraph, in roff
};

// Every option, in the order of the help. Later options override earlier ones where they
// set the same thing, as in tarnel, but for the action: a second one is refused.
const std::vector<OptionRow>& optionTable();

}  // namespace tarnelc
