#include "vtarget/port_options.h"

namespace kesto::vtarget {
namespace {

// Option names start with a letter, so a digit and a colon in front can only be a
// port's number.
bool hasPortPrefix(std::string_view item) {
  return item.size() >= 2 && item[0] >= '0' && item[0] <= '9' && item[1] == ':';
}

}  // namespace

bool optionsForPort(std::string_view text, int port, int ports, std::string& selected,
                    std::string& error) {
  selected.clear();
  if (text.empty()) return true;
  size_t start = 0;
  int taken = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool applies = true;
    if (hasPortPrefix(item)) {
      const int number = item[0] - '0';
      const std::string named = "virtual target option \"" + std::string(item) + "\": ";
      if (number < 1 || number > ports) {
        error = named + "there is no virtual LPT" + std::to_string(number) + " (" +
                std::to_string(ports) + (ports == 1 ? " state file" : " state files") + " named)";
        return false;
      }
      if (item.size() == 2) {
        error = named + "nothing follows the port number";
        return false;
      }
      applies = number == port;
      item.remove_prefix(2);
    }
    // Empty items are passed on, for the option parser to refuse.
    if (applies) {
      if (taken++ > 0) selected += ',';
      selected += item;
    }
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace kesto::vtarget
