#include "programs/tarnelc/option_documents.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "programs/tarnelc/option_table.h"

namespace tarnelc {
namespace {

constexpr size_t kTextColumn = 24;  // where an option's text starts in --help

// The options that are shown: a row without a text (tarnel's -s) is refused unseen.
std::vector<const OptionRow*> shownOptions() {
  std::vector<const OptionRow*> shown;
  for (const OptionRow& row : optionTable()) {
    if (!row.help.empty()) shown.push_back(&row);
  }
  return shown;
}

std::string letterWord(const OptionRow& row) {
  return std::string("-") + row.letter;
}

std::string nameWord(const OptionRow& row) {
  return std::string("--") + row.name;
}

// "-n, --passes passes", "-P port", "--trim": the option as --help and the manual name it.
std::string tag(const OptionRow& row) {
  std::string text;
  if (row.letter != 0) text = letterWord(row);
  if (row.letter != 0 && row.name != nullptr) text += ", ";
  if (row.name != nullptr) text += nameWord(row);
  if (row.value.name != nullptr) text += std::string(" ") + row.value.name;
  return text;
}

// The text's words in lines of at most width characters (a longer word stands alone).
std::vector<std::string> wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream words{std::string(text)};
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The help's first sentence (or clause), for the shells' one-line descriptions: up to
// the first ". ", "; " or ": " outside parentheses.
std::string summary(const OptionRow& row) {
  const std::string& help = row.help;
  int depth = 0;
  size_t end = 0;
  for (; end < help.size(); ++end) {
    const char c = help[end];
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    const bool stop = c == '.' || c == ';' || c == ':';
    if (depth == 0 && stop && (end + 1 == help.size() || help[end + 1] == ' ')) break;
  }
  return help.substr(0, end);
}

// text inside single quotes of a shell: ' ends the quote, is given escaped, and reopens it.
std::string singleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string allWords() {
  std::string words;
  for (const OptionRow* row : shownOptions()) {
    if (row->name != nullptr) words += " " + nameWord(*row);
    if (row->letter != 0) words += " " + letterWord(*row);
  }
  return words.substr(1);
}

// The case pattern of an option's words in bash: "-l|--port".
std::string bashPattern(const OptionRow& row) {
  std::string pattern;
  if (row.letter != 0) pattern = letterWord(row);
  if (row.letter != 0 && row.name != nullptr) pattern += "|";
  if (row.name != nullptr) pattern += nameWord(row);
  return pattern;
}

// What bash's case does for an option that takes a value: the candidates for $cur.
std::string bashValues(const OptionRow& row) {
  const std::string fill = "mapfile -t COMPREPLY < <(compgen ";
  switch (row.value.completion) {
    case ValueCompletion::kWords:
      return fill + "-W " + singleQuoted(row.value.words) + " -- \"$cur\")";
    case ValueCompletion::kFiles:
      return fill + "-f -- \"$cur\")";
    case ValueCompletion::kPaths:
      return fill + "-W \"$(compgen -G " + singleQuoted(row.value.words + "*") + ")\" -- \"$cur\")";
    case ValueCompletion::kFree:
      break;
  }
  return "return";
}

// zsh's _arguments: the description's brackets escaped.
std::string zshDescription(const OptionRow& row) {
  std::string text;
  for (const char c : summary(row)) {
    if (c == '[' || c == ']' || c == '\\') text += '\\';
    text += c;
  }
  return text;
}

std::string zshAction(const OptionRow& row) {
  switch (row.value.completion) {
    case ValueCompletion::kWords:
      return "(" + row.value.words + ")";
    case ValueCompletion::kFiles:
      return "_files";
    case ValueCompletion::kPaths:
      return "{compadd -- " + row.value.words + "*(N)}";
    case ValueCompletion::kFree:
      break;
  }
  return " ";
}

std::string zshEntry(const OptionRow& row) {
  const std::string value = row.value.name == nullptr ? "" : ":" + std::string(row.value.name) + ":" +
                                                            zshAction(row);
  const std::string rest = "[" + zshDescription(row) + "]" + value;
  const std::string letter = row.letter == 0 ? "" : letterWord(row) + (row.value.name ? "+" : "");
  const std::string name = row.name == nullptr ? "" : nameWord(row) + (row.value.name ? "=" : "");
  if (letter.empty() || name.empty()) return singleQuoted(letter + name + rest);
  return singleQuoted("(" + letterWord(row) + " " + nameWord(row) + ")") + "{" + letter + "," +
         name + "}" + singleQuoted(rest);
}

// fish's description, in single quotes where only ' and \ are escaped.
std::string fishQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string fishValues(const OptionRow& row) {
  switch (row.value.completion) {
    case ValueCompletion::kWords:
      return " -x -a " + fishQuoted(row.value.words);
    case ValueCompletion::kFiles:
      return " -r -F";
    case ValueCompletion::kPaths:
      return " -x -a " + fishQuoted("(__fish_complete_path " + row.value.words + ")");
    case ValueCompletion::kFree:
      break;
  }
  return " -x";
}

// An option's word for roff: bold, its dashes as minus signs.
std::string roffWord(std::string_view word, const char* font) {
  std::string text = std::string("\\f") + font;
  for (const char c : word) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text + "\\fR";
}

std::string roffTag(const OptionRow& row) {
  std::string text;
  if (row.letter != 0) text = roffWord(letterWord(row), "B");
  if (row.letter != 0 && row.name != nullptr) text += ", ";
  if (row.name != nullptr) text += roffWord(nameWord(row), "B");
  if (row.value.name != nullptr) text += " " + roffWord(row.value.name, "I");
  return text;
}

}  // namespace

std::string optionHelp() {
  std::string text;
  for (const OptionRow* row : shownOptions()) {
    // A long name alone stands where the long names of the others stand.
    std::string line = std::string(row->letter == 0 ? "      " : "  ") + tag(*row);
    const std::vector<std::string> lines = wrap(row->help, kHelpWidth - kTextColumn);
    size_t first = 0;
    if (line.size() + 2 <= kTextColumn) {
      line.resize(kTextColumn, ' ');
      line += lines.front();
      first = 1;
    }
    text += line + "\n";
    for (size_t index = first; index < lines.size(); ++index) {
      text += std::string(kTextColumn, ' ') + lines[index] + "\n";
    }
  }
  return text;
}

std::string bashCompletion() {
  std::string cases;
  for (const OptionRow* row : shownOptions()) {
    if (row->value.name != nullptr) cases += "    " + bashPattern(*row) + ") " + bashValues(*row) + " ;;\n";
  }
  return "# bash completion for tarnelc, made from its option table: its options and the\n"
         "# values it knows, also after --option=; file names for the rest.\n"
         "_tarnelc() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev= option= prefix=\n"
         "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  if [[ $cur == --*=* ]]; then  # --port=2 as one word\n"
         "    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
         "  elif [[ $cur == = ]]; then  # bash broke the word at '=': --port =\n"
         "    option=$prev cur=\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then  # --port = 2\n"
         "    option=${COMP_WORDS[COMP_CWORD-2]}\n"
         "  else\n"
         "    option=$prev\n"
         "  fi\n"
         "  case $option in\n" +
         cases +
         "    *)\n"
         "      [[ $cur == -* ]] && mapfile -t COMPREPLY < <(compgen -W " +
         singleQuoted(allWords()) +
         " -- \"$cur\")\n"
         "      return ;;\n"
         "  esac\n"
         "  COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "}\n"
         "# Anything else is the image file: bash's own file names.\n"
         "complete -F _tarnelc -o default tarnelc\n";
}

std::string zshCompletion() {
  std::string text =
      "#compdef tarnelc\n"
      "# zsh completion for tarnelc, made from its option table.\n"
      "_arguments -s -S \\\n";
  for (const OptionRow* row : shownOptions()) text += "  " + zshEntry(*row) + " \\\n";
  return text + "  '*:hex-file:_files'\n";
}

std::string fishCompletion() {
  std::string text = "# fish completion for tarnelc, made from its option table.\n";
  for (const OptionRow* row : shownOptions()) {
    text += "complete -c tarnelc";
    if (row->letter != 0) text += std::string(" -s ") + row->letter;
    if (row->name != nullptr) text += std::string(" -l ") + row->name;
    if (row->value.name != nullptr) text += fishValues(*row);
    text += " -d " + fishQuoted(summary(*row)) + "\n";
  }
  return text;
}

std::string manualOptions() {
  std::string text;
  for (const OptionRow* row : shownOptions()) text += ".TP\n" + roffTag(*row) + "\n" + row->manual;
  return text;
}

}  // namespace tarnelc
