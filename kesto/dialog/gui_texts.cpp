#include "kesto/dialog/gui_texts.h"

#include <string_view>

namespace kesto::dialog::texts {

std::string withName(const char* text, const std::string& name) {
  const std::string_view format(text);
  const size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  return std::string(format.substr(0, at)) + name + std::string(format.substr(at + 2));
}

}  // namespace kesto::dialog::texts
